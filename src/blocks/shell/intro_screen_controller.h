#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class GameObject;
}

namespace qv::blocks {

/// The start menu ("01a Start"): when it starts, the continue button is shown while a game is in
/// progress ("temp_score" truncated is not 0) or in developer mode, and hidden otherwise. The demo
/// reset button, when the scene has one, is shown only in demo mode ("demo_mode" 1), the only mode
/// in which that reset does anything.
class IntroScreenController : public Component {
public:
    static void reflect(ComponentBuilder<IntroScreenController>& b);

    Ref<GameObject> continueButton;
    /// Optional: the button bound to `LevelManager.ResetProgress`.
    Ref<GameObject> demoResetButton;

    void onStart() override;
};

} // namespace qv::blocks
