#pragma once

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/singleton.h"

#include <string>

namespace qv::blocks {

/// A source of direction events for the run of the app, kept across scene loads (one live
/// instance; a later copy destroys its own object): released arrow keys (keyboard), a primary
/// press left or right of the board (mouse), or touches that begin (touch) are raised as
/// `OnInputAction` with a 2D vector. Nothing in the game subscribes yet; raising without
/// subscribers does nothing. On creation it switches the gyroscope on where the device has one.
class InputController : public SingletonComponent<InputController> {
public:
    static void reflect(ComponentBuilder<InputController>& b);

    enum Controls { Keyboard = 0, Mouse = 1, Touch = 2 };

    // --- Authored ------------------------------------------------------------------------------
    /// Which input is read (as its integer).
    Controls Control = Keyboard;
    /// Threshold of `AdjustDeadZone`.
    float DeadZone = 0.2f;

    // --- State ---------------------------------------------------------------------------------
    /// Keyboard direction of this frame and of the previous one, and their difference.
    Vec3 CurrentMove{0, 0, 0};
    Vec3 PreviousMove{1, 1, 0};
    Vec3 DeltaMove{0, 0, 0};
    /// Raised with a direction (keyboard, mouse) or a world x (touch: (x, 0)).
    Event<Vec2> OnInputAction;

    /// The live instance, or nullptr.
    [[nodiscard]] static InputController* IC() { return instance(); }

    void onCreate() override;
    void update() override;

    /// `vValue` when its absolute value is above `DeadZone`, else 0.
    [[nodiscard]] float AdjustDeadZone(float vValue) const;
    /// The touch debug lines of the last touch frame ("Touch[i] (x,y) phase\n" each).
    [[nodiscard]] const std::string& touchDebugText() const { return m_touchDebug; }

private:
    void readKeyboard();
    void readMouse();
    void readTouches();

    std::string m_touchDebug;
};

} // namespace qv::blocks
