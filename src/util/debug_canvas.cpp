/*
 * Shows and hides a debug canvas together with a log console. The first instance created claims
 * the shared reference and looks up its canvas and two texts by object name. A missing canvas or
 * text is warned about once there, and later calls skip it.
 */
#include "util/debug_canvas.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

namespace qv {

QV_REGISTER_COMPONENT(DebugCanvas);

namespace {

/// The first object named `name` below `root` (not `root` itself), depth first.
GameObject* findDescendant(Transform& root, std::string_view name) {
    for (Transform* child : root.children()) {
        if (child->gameObject().name() == name) {
            return &child->gameObject();
        }
        // A child's whole subtree is searched before its next sibling, so a match nested under the
        // first child wins over a second child of the same name.
        if (GameObject* found = findDescendant(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

Ref<ui::Text> findText(GameObject& owner, std::string_view name) {
    GameObject* object = findDescendant(owner.transform(), name);
    ui::Text* text = object ? object->getComponent<ui::Text>() : nullptr;
    // Only the first object of that name is tried: if it has no Text, a later namesake is not
    // considered.
    if (!text) {
        logWarning("UTIL: [" + owner.name() + "] DebugCanvas found no Text named \"" + std::string(name) +
                   "\" below it");
    }
    return Ref<ui::Text>(text);
}

} // namespace

void DebugCanvas::reflect(ComponentBuilder<DebugCanvas>& b) {
    b.field("console", &DebugCanvas::console)
        .op("ActivateDeactivateCanvas", &DebugCanvas::ActivateDeactivateCanvas)
        .op("SetDebug1", &DebugCanvas::SetDebug1)
        .op("SetDebug2", &DebugCanvas::SetDebug2);
}

void DebugCanvas::onCreate() {
    // A later instance stops here without looking anything up, so the first keeps the shared
    // reference.
    if (s_mDebugCanvas) {
        return;
    }
    s_mDebugCanvas = ref<DebugCanvas>();
    ui::Canvas* canvas = getComponent<ui::Canvas>();
    if (!canvas) {
        canvas = gameObject().getComponentInChildren<ui::Canvas>(true);
    }
    if (!canvas) {
        logWarning("UTIL: [" + gameObject().name() + "] DebugCanvas found no Canvas on or below it");
    }
    mCanvas = Ref<ui::Canvas>(canvas);
    Debug1 = findText(gameObject(), "Debug 1");
    Debug2 = findText(gameObject(), "Debug 2");
}

void DebugCanvas::TextDebug1(std::string value) {
    if (ui::Text* text = Debug1.get()) {
        text->setText(std::move(value));
    }
}

void DebugCanvas::TextDebug2(std::string value) {
    if (ui::Text* text = Debug2.get()) {
        text->setText(std::move(value));
    }
}

void DebugCanvas::ActivateDeactivateCanvas() {
    // This flag picks the branch, not the canvas's own state. Clearing the texts keeps old values
    // from reappearing, but text set while hidden shows at the next activation.
    if (isActive) {
        TextDebug1("");
        TextDebug2("");
        if (ui::Canvas* canvas = mCanvas.get()) {
            canvas->setEnabled(false);
        }
        if (LogConsole* c = console.get()) {
            c->show = false;
        }
    } else {
        if (ui::Canvas* canvas = mCanvas.get()) {
            canvas->setEnabled(true);
        }
        if (LogConsole* c = console.get()) {
            c->show = true;
        }
    }
    isActive = !isActive;
}

} // namespace qv
