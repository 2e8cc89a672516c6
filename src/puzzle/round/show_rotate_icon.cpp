/*
 * Shows an icon for a moment after a turn, then removes it along with other marked objects. The
 * icon is spawned before the routine starts, and the member refers only to the newest one.
 */
#include "puzzle/round/show_rotate_icon.h"

#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/destroy_me.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(ShowRotateIcon);

void ShowRotateIcon::reflect(ComponentBuilder<ShowRotateIcon>& b) {
    b.field("rotateGraphicIcon", &ShowRotateIcon::rotateGraphicIcon)
        .field("PivotPointGO", &ShowRotateIcon::PivotPointGO)
        .field("offset", &ShowRotateIcon::offset)
        .field("DelayToDestroy", &ShowRotateIcon::DelayToDestroy)
        .op("ShowRotateGraphicOnProteinRotated", &ShowRotateIcon::ShowRotateGraphicOnProteinRotated);
}

void ShowRotateIcon::ShowRotateGraphicOnProteinRotated() {
    const GameObject* pivot = PivotPointGO ? PivotPointGO.get() : &gameObject();
    const Vec3 at = pivot->transform().position();
    // Spawned at the root of the scene: the icon stays upright while the key turns below it.
    rotateGraphicIconGO = spawn(rotateGraphicIcon, Vec3{at.x, at.y + offset, 0.0f}, 0.0f);
    startRoutine(ShowIconAndDestroy());
}

Routine ShowRotateIcon::ShowIconAndDestroy() {
    // Collected before the wait, so marked objects that appear during it are not in this list.
    const std::vector<Ref<GameObject>> marked = DestroyME::collectMarked();
    co_await wait(DelayToDestroy);
    // With a delay of 0.3 s, a second tap at 0.2 s replaces the reference, and the first routine
    // removes that newer icon after 0.1 s.
    if (GameObject* icon = rotateGraphicIconGO.get()) {
        engine().destroy(icon);
    }
    DestroyME::destroyAll(marked);
}

} // namespace qv::puzzle
