#pragma once

#include "platform/core/math.h"
#include "platform/data/binding.h"
#include "platform/tween/easing.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Component;
class GameObject;

/// Which coordinates a motion tween reads and writes. `World` uses the transform's world
/// position (exact at the end for root objects; under a parent the end goes through the parent's
/// inverse transform). `Local` uses the local position, exact at the end, and follows a moving
/// parent.
enum class Space { World, Local };

/// A tween: a value of an object driven from a start to an end over a time, along an easing
/// curve. The static functions start one on the engine's `TweenService` (which must have been
/// installed; otherwise they log an error and return an inactive tween) and return its handle.
///
/// A `Tween` value is only a handle: copy it freely; once the tween completed, was cancelled
/// or lost its object it reads as inactive and its setters do nothing. Chain the setters on the
/// value a start function returns:
///
///     Tween::moveFromX(piece, 2.0f, 1.0f, Ease::OutBack).onComplete(board, "Destroyer");
///
/// Completion runs once, in the late part of the frame in which the end value was written, and
/// never for a cancelled tween or one whose object was destroyed. Times are seconds of game time
/// (a time scale of 0 freezes tweens); speeds are world units per second, and a speed tween's
/// duration is its distance divided by the speed. Two tweens on the same value both write it
/// each step; the one started later wins.
class Tween {
public:
    Tween() = default;

    // --- Motion -----------------------------------------------------------------------------
    /// Puts the object at `from` now and brings it back to the place where it stands now.
    static Tween moveFrom(GameObject& object, Vec3 from, float seconds, Ease curve = Ease::Linear,
                          Space space = Space::World);
    /// As `moveFrom` on one axis: x (or y) starts at the given value, the other axes are left alone.
    static Tween moveFromX(GameObject& object, float x, float seconds, Ease curve = Ease::Linear,
                           Space space = Space::World);
    static Tween moveFromY(GameObject& object, float y, float seconds, Ease curve = Ease::Linear,
                           Space space = Space::World);
    /// From where the object stands when the tween begins (after its delay) to `to`.
    static Tween moveTo(GameObject& object, Vec3 to, float seconds, Ease curve = Ease::Linear,
                        Space space = Space::World);
    /// From where the object stands when the tween begins, by `amount`.
    static Tween moveBy(GameObject& object, Vec3 amount, float seconds, Ease curve = Ease::Linear,
                        Space space = Space::World);
    /// The same motions at `speed` units per second. A speed of 0 or less is refused (logged).
    static Tween moveFromAtSpeed(GameObject& object, Vec3 from, float speed, Ease curve = Ease::Linear,
                                 Space space = Space::World);
    static Tween moveFromXAtSpeed(GameObject& object, float x, float speed, Ease curve = Ease::Linear,
                                  Space space = Space::World);
    static Tween moveFromYAtSpeed(GameObject& object, float y, float speed, Ease curve = Ease::Linear,
                                  Space space = Space::World);
    static Tween moveToAtSpeed(GameObject& object, Vec3 to, float speed, Ease curve = Ease::Linear,
                               Space space = Space::World);
    static Tween moveByAtSpeed(GameObject& object, Vec3 amount, float speed, Ease curve = Ease::Linear,
                               Space space = Space::World);

    // --- Rotation, scale, colour --------------------------------------------------------------
    /// Turns the object's local rotation by `degrees` (counter-clockwise positive); it ends at
    /// exactly the start plus `degrees`, unwrapped (0 turned by 360 ends at 360).
    static Tween rotateBy(GameObject& object, float degrees, float seconds, Ease curve = Ease::Linear);
    /// Turns the local rotation to `degrees`, the plain difference (no shortest way round).
    static Tween rotateTo(GameObject& object, float degrees, float seconds, Ease curve = Ease::Linear);
    /// Scales the local scale to `scale`.
    static Tween scaleTo(GameObject& object, Vec2 scale, float seconds, Ease curve = Ease::Linear);
    /// Fades the colour of the object's `Colorable` (sprite, UI image, text) to `color`. The
    /// colorable is looked up each step; an object without one ends the tween with a warning.
    static Tween colorTo(GameObject& object, Color color, float seconds, Ease curve = Ease::Linear);
    /// As `colorTo`, only the alpha.
    static Tween alphaTo(GameObject& object, float alpha, float seconds, Ease curve = Ease::Linear);
    /// Drives any number from `from` to `to`, handing each value to `apply`; bound to the life
    /// of `owner` like every other tween.
    static Tween value(GameObject& owner, float from, float to, float seconds, Ease curve,
                       std::function<void(float)> apply);

    /// Cancels every tween of the object (no completions run).
    static void cancelAll(GameObject& object);
    /// Tweens of the object still running or waiting.
    [[nodiscard]] static int countOn(const GameObject& object);

    // --- The started tween --------------------------------------------------------------------
    /// Identifies the tween; 0 for a tween that never started.
    [[nodiscard]] uint64_t id() const { return m_id; }
    /// Running or waiting for its delay, and its object alive.
    [[nodiscard]] bool isActive() const;
    /// Stops the tween where it is, without its completion.
    void cancel();
    /// Waits `seconds` of game time before beginning. Set it right after starting: it has no
    /// effect once the tween began. `moveFrom` places the object at its start already during the
    /// delay; the others read their start when the delay is over.
    Tween& delay(float seconds);
    /// Calls `fn` once at the end. Completions run in the order they were added.
    Tween& onComplete(std::function<void()> fn);
    /// Calls the bindable operation `operation` (no argument) of `target` at the end, found in
    /// the component registry now; an unknown operation is logged and dropped. At the end the
    /// target is looked up again: a destroyed target is skipped with a warning.
    Tween& onComplete(Component& target, std::string operation);
    /// As above for an operation taking one argument, converted now to the operation's kind.
    Tween& onComplete(Component& target, std::string operation, ArgValue argument);
    /// Fires an authored binding at the end.
    Tween& onComplete(Binding binding);
    /// Runs on unscaled time, so it moves while the game is frozen.
    Tween& ignoreTimeScale(bool ignore = true);

private:
    explicit Tween(uint64_t id) : m_id(id) {}
    friend struct TweenStarter;

    uint64_t m_id = 0;
};

} // namespace qv
