#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "util/log_console.h"

#include <string>

namespace qv {

/// The developer overlay: a canvas with two free texts, "Debug 1" and "Debug 2", that code may
/// write to, and a switch (for a button) that shows or hides the canvas together with the log
/// console.
///
/// At creation the first live one records itself as `mDebugCanvas()` and finds its canvas (the
/// `Canvas` on its object, else the first one below it) and the `Text`s on its descendants named
/// "Debug 1" and "Debug 2" (depth first); what it cannot find is warned about and left out. Later
/// copies, while the first lives, are left alone: they record and find nothing, so their texts and
/// canvas stay unset and their switch reaches only their own console. The record is a handle: once
/// the first is destroyed, the next one created records itself.
///
/// `ActivateDeactivateCanvas`: when active, both texts are emptied and the canvas and the console
/// are hidden (the canvas component is switched off, the console's `show` cleared); otherwise both
/// are shown; then `isActive` flips. It starts as not active whatever the canvas shows, so author
/// the canvas switched off ("enabled": false) for an overlay that opens on the first press, and put
/// the button that switches it on another canvas (a switched-off canvas takes no presses).
///
/// Authored fields: "console" (a LogConsole; optional).
/// Operations for data: "ActivateDeactivateCanvas", "SetDebug1" (string), "SetDebug2" (string).
class DebugCanvas : public Component {
public:
    /// The recorded overlay, or nullptr.
    [[nodiscard]] static DebugCanvas* mDebugCanvas() { return s_mDebugCanvas.get(); }

    Ref<LogConsole> console;
    Ref<ui::Text> Debug1;
    Ref<ui::Text> Debug2;
    Ref<ui::Canvas> mCanvas;
    bool isActive = false;

    /// Write-only texts: set what "Debug 1" / "Debug 2" show (nothing happens without that text).
    void TextDebug1(std::string value);
    void TextDebug2(std::string value);
    void SetDebug1(std::string message1) { TextDebug1(std::move(message1)); }
    void SetDebug2(std::string message2) { TextDebug2(std::move(message2)); }

    void ActivateDeactivateCanvas();

    void onCreate() override;

    static void reflect(ComponentBuilder<DebugCanvas>& b);

private:
    inline static Ref<DebugCanvas> s_mDebugCanvas;
};

} // namespace qv
