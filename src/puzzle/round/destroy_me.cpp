/*
 * Removes marked objects singly or in bulk: collectMarked takes a snapshot of them as handles, and
 * destroyAll can run later because it skips handles whose object has gone.
 */
#include "puzzle/round/destroy_me.h"

#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(DestroyME);

void DestroyME::reflect(ComponentBuilder<DestroyME>& b) { b.op("DestroyThisGO", &DestroyME::DestroyThisGO); }

void DestroyME::DestroyThisGO() { engine().destroy(&gameObject()); }

std::vector<Ref<GameObject>> DestroyME::collectMarked() {
    std::vector<Ref<GameObject>> out;
    // Being static, this may be called with no engine running; the result is then empty.
    if (!Engine::hasCurrent()) {
        return out;
    }
    for (DestroyME* marker : Engine::current().findObjectsOfType<DestroyME>()) {
        out.emplace_back(&marker->gameObject());
    }
    return out;
}

void DestroyME::destroyAll(const std::vector<Ref<GameObject>>& objects) {
    for (const Ref<GameObject>& object : objects) {
        if (GameObject* live = object.get()) {
            live->engine().destroy(live);
        }
    }
}

} // namespace qv::puzzle
