#pragma once

#include "platform/core/event.h"
#include "platform/data/component_builder.h"
#include "platform/input/finger.h"
#include "platform/scene/component.h"

#include <optional>
#include <vector>

namespace qv {

class InputService;
class Selectable;

/// The touch-input package's manager: put one in every scene that takes finger input. Each frame,
/// at the input point of the frame (before fixed steps and updates), it turns the input service's
/// touches into finger events and drives the package's components, in this order:
///   1. `fingerDown` for each finger that went down, then selection: the `Selectable` whose
///      collider lies under the finger (the physics point query, `layerMask`) is selected by it;
///   2. `fingerHeld` for each finger that is down (its down frame included, its up frame not),
///      then each `Draggable` held by a finger follows it;
///   3. `twoFingerMove` while the secondary pointer button is held (see below);
///   4. for each finger lifted: its `TapGesture`s, then `fingerUp`, then the deselection of what
///      it held.
/// A touch claimed by the UI (`Touch::claimed`: it went down on a widget) is not a finger here at
/// all, from its down frame to its up frame; a finger that went down on the game stays one even
/// when it moves over a widget.
///
/// The switch is the component's own enabled flag (`setEnabled`, or the operations `enableInput`
/// / `disableInput` for data): while it is off no finger event reaches anything, and switching it
/// off drops every selection (deselected events). Fingers already down when it comes back on are
/// ignored until they lift.
///
/// Two-finger move: two fingers down on a touch screen, or the secondary (right) mouse button on
/// desktop, produce `twoFingerMove` events (Began, Held every frame, Ended) with the pointer's
/// centre position and its movement; the input service reports the same as the secondary pointer
/// button. Only fingers of the game count: one finger on a button and one on the game are no
/// two-finger move. Two real fingers also make their own finger events; the right mouse button
/// makes none.
///
/// One manager is active at a time (the first switched on); another logs a warning and waits, and
/// takes over when the active one is switched off or destroyed.
class FingerManager : public Component {
public:
    /// Layers whose colliders fingers can select, one bit per layer (-1: all).
    int layerMask = -1;

    Event<const Finger&> fingerDown;
    Event<const Finger&> fingerHeld;
    Event<const Finger&> fingerUp;
    Event<const TwoFingerMove&> twoFingerMove;

    static void reflect(ComponentBuilder<FingerManager>& b);

    /// Switches the package on / off (for bindings; the same as `setEnabled`).
    void enableInput() { setEnabled(true); }
    void disableInput() { setEnabled(false); }

    /// The fingers of this frame, down or lifted this frame, by index.
    [[nodiscard]] const std::vector<Finger>& fingers() const { return m_fingers; }
    [[nodiscard]] const Finger* findFinger(int index) const;
    /// What the finger holds, or nullptr.
    [[nodiscard]] Selectable* selectionOf(int fingerIndex) const;

    void onEnable() override;
    void onDisable() override;

private:
    friend class InputService;
    friend class Selectable;

    struct Held {
        int finger = 0;
        Ref<Selectable> selectable;
    };

    /// Called by the input service when this manager becomes the active one.
    void begin(InputService& input);
    /// Called by the input service each frame while this manager is active.
    void process(InputService& input);
    void selectUnder(const Finger& finger);
    void runTapGestures(const Finger& finger, double now, float dpi);
    /// Drops the finger's selection; the selectable raises its deselected events.
    void release(const Finger& finger);
    void releaseAll();
    /// Called by a selectable that deselects itself: forgets its holder without further events.
    void forget(const Selectable& selectable);
    /// Still switched on and alive after a handler ran.
    [[nodiscard]] bool live() const;

    std::vector<Finger> m_fingers;
    std::vector<Finger> m_previousFingers; // process' storage
    std::vector<Held> m_held;
    std::vector<int> m_ignored; // finger indices down when the manager came on
    std::optional<TwoFingerMove> m_twoFinger;
    Vec2 m_twoFingerStart;
    bool m_twoFingerIgnored = false; // the secondary button was held when the manager came on
    bool m_attached = false;
    bool m_warnedNoPhysics = false;
};

} // namespace qv
