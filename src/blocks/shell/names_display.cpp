/*
 * Spawns a name label under its own object and removes it after a fixed time. Each call starts its
 * own routine with its own label, so calls close together overlap instead of replacing one
 * another.
 */
#include "blocks/shell/names_display.h"

#include "platform/core/handle.h"
#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/text.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(NamesDisplay);

void NamesDisplay::reflect(ComponentBuilder<NamesDisplay>& b) {
    b.field("ProteinName", &NamesDisplay::ProteinName)
        .field("labelNameProteinTemplate", &NamesDisplay::labelNameProteinTemplate)
        .field("DisplayNames", &NamesDisplay::DisplayNames)
        .op("DisplayNamesOfProtein", &NamesDisplay::DisplayNamesOfProtein);
}

void NamesDisplay::DisplayNamesOfProtein() {
    if (DisplayNames) {
        startRoutine(showLabel());
    }
}

Routine NamesDisplay::showLabel() {
    GameObject* label = spawn(labelNameProteinTemplate, transform().position(), 0.0f, &transform());
    if (!label) {
        co_return;
    }
    if (ui::Text* text = label->getComponentInChildren<ui::Text>(true)) {
        text->setText(ProteinName);
    }
    // The label can be destroyed by something else during the wait, for example along with its
    // parent, so a reference is kept and checked again instead of the raw pointer.
    const Ref<GameObject> shown(label);
    co_await wait(kShownSeconds);
    if (GameObject* still = shown.get()) {
        engine().destroy(still);
    }
}

} // namespace qv::blocks
