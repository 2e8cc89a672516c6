/*
 * Turns the input service's touches into finger events, object selections with drags, a two-finger
 * move and tap gestures. Each frame process rebuilds m_fingers, then raises downs and selects,
 * raises holds, moves held objects, reports the two-finger move and finally handles lifts. m_held
 * links a finger index to the selectable it holds, from selectUnder until release, releaseAll or
 * forget. Input already down when begin runs is ignored until it is let go.
 */
#include "platform/input/finger_manager.h"

#include "platform/core/log.h"
#include "platform/input/draggable.h"
#include "platform/input/input_service.h"
#include "platform/input/selectable.h"
#include "platform/input/tap_gesture.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv {

QV_REGISTER_COMPONENT(FingerManager);

void FingerManager::reflect(ComponentBuilder<FingerManager>& b) {
    b.field("layerMask", &FingerManager::layerMask)
        .op("enableInput", &FingerManager::enableInput)
        .op("disableInput", &FingerManager::disableInput);
}

const Finger* FingerManager::findFinger(int index) const {
    for (const Finger& f : m_fingers) {
        if (f.index == index) {
            return &f;
        }
    }
    return nullptr;
}

Selectable* FingerManager::selectionOf(int fingerIndex) const {
    for (const Held& h : m_held) {
        if (h.finger == fingerIndex) {
            return h.selectable.get();
        }
    }
    return nullptr;
}

void FingerManager::onEnable() {
    auto* input = engine().service<InputService>();
    if (!input) {
        logWarning("INPUT: [" + gameObject().name() + "] no input service; the finger manager stays idle");
        return;
    }
    // When refused, m_attached stays false and live() answers false until begin runs.
    if (!input->attachFingerManager(*this)) {
        logWarning("INPUT: [" + gameObject().name() +
                   "] another finger manager is active; this one waits until it goes");
        return;
    }
    begin(*input);
}

// Starts from a clean state: a touch that is already down goes to m_ignored, so a press made
// before this manager took over cannot select or tap anything here.
void FingerManager::begin(InputService& input) {
    m_attached = true;
    m_fingers.clear();
    m_ignored.clear();
    for (const Touch& t : input.touches()) {
        if (t.isDown()) {
            m_ignored.push_back(t.fingerIndex);
        }
    }
    m_twoFinger.reset();
    // A two-finger move already under way is skipped as well, until process sees it released.
    m_twoFingerIgnored = input.unclaimedPointer().secondaryHeld;
}

// Selections end first, while m_fingers and the attachment are still in place. A two-finger move
// in progress is dropped without an Ended report.
void FingerManager::onDisable() {
    releaseAll();
    m_fingers.clear();
    m_twoFinger.reset();
    m_attached = false;
    if (auto* input = engine().service<InputService>()) {
        input->detachFingerManager(*this);
    }
}

bool FingerManager::live() const { return !isDestroyRequested() && isActiveAndEnabled() && m_attached; }

void FingerManager::process(InputService& input) {
    const double now = input.m_now;
    // Last frame's fingers and this frame's swap storage, so that a frame allocates nothing.
    m_previousFingers.swap(m_fingers);
    const std::vector<Finger>& previous = m_previousFingers;
    m_fingers.clear();
    for (const Touch& t : input.touches()) {
        auto ignored = std::find(m_ignored.begin(), m_ignored.end(), t.fingerIndex);
        if (ignored != m_ignored.end()) {
            // The lift frame removes the index but is skipped too, so the index can serve a new
            // touch later and the ignored one never reports an up.
            if (!t.isDown()) {
                m_ignored.erase(ignored);
            }
            continue;
        }
        if (t.claimed) {
            continue; // the UI's press, from its down frame to its up frame
        }
        auto before = std::find_if(previous.begin(), previous.end(),
                                   [&](const Finger& f) { return f.index == t.fingerIndex; });
        // A touch whose claim is dropped midway also lands here, since claimed touches never enter
        // m_fingers.
        if (t.phase != TouchPhase::Began && before == previous.end()) {
            // Down before this manager could see it go down: not ours.
            if (t.isDown()) {
                m_ignored.push_back(t.fingerIndex);
            }
            continue;
        }
        Finger f;
        f.index = t.fingerIndex;
        f.screenPosition = t.position;
        f.startScreenPosition = t.startPosition;
        f.screenDelta = t.deltaPosition;
        f.worldPosition = input.screenToWorld(t.position);
        // The start is projected once and carried over, so a camera that moves during the hold
        // does not shift it.
        f.startWorldPosition =
            before != previous.end() ? before->startWorldPosition : input.screenToWorld(t.startPosition);
        f.worldDelta = before != previous.end() ? f.worldPosition - before->worldPosition : Vec2{};
        f.age = static_cast<float>(now - t.startTime);
        f.maxDistanceFromStart = t.maxDistanceFromStart;
        f.down = t.phase == TouchPhase::Began;
        f.up = !t.isDown();
        f.canceled = t.phase == TouchPhase::Canceled;
        f.isMouse = t.isMouse;
        m_fingers.push_back(f);
    }

    // Handlers may switch this manager off or destroy it; after each one, stop if so. They
    // cannot change `m_fingers`, so indexing it stays valid.
    for (size_t i = 0; i < m_fingers.size(); ++i) {
        if (!m_fingers[i].down) {
            continue;
        }
        fingerDown.raise(m_fingers[i]);
        if (!live()) {
            return;
        }
        selectUnder(m_fingers[i]);
        if (!live()) {
            return;
        }
    }
    for (size_t i = 0; i < m_fingers.size(); ++i) {
        if (!m_fingers[i].up) {
            fingerHeld.raise(m_fingers[i]);
            if (!live()) {
                return;
            }
        }
    }
    // Drags include the lift frame, so the object ends where the finger let go.
    for (const Held& h : std::vector<Held>(m_held)) {
        const Finger* f = findFinger(h.finger);
        Selectable* s = h.selectable.get();
        if (!f || !s) {
            continue;
        }
        s->track(*f);
        // A Draggable disabled and re-enabled during the hold has lost its drag state, so it stays
        // put until grabbed again.
        if (auto* d = s->getComponent<Draggable>(); d && d->isActiveAndEnabled() && d->isDragging()) {
            d->drag(*f);
        }
    }

    const InputService::UnclaimedPointer pointer = input.unclaimedPointer();
    const bool secondary = pointer.secondaryHeld;
    if (m_twoFingerIgnored && !secondary) {
        m_twoFingerIgnored = false;
    }
    if (!m_twoFingerIgnored && (secondary || m_twoFinger)) {
        const Vec2 screen = pointer.position;
        TwoFingerMove move;
        if (!m_twoFinger) {
            move.phase = GesturePhase::Began;
            m_twoFingerStart = screen;
        } else {
            // Example: held for frames 1 to 3 and released in frame 4 gives Began, Held, Held,
            // Ended.
            move.phase = secondary ? GesturePhase::Held : GesturePhase::Ended;
            move.screenDelta = screen - m_twoFinger->screenPosition;
        }
        move.screenPosition = screen;
        move.screenTotal = screen - m_twoFingerStart;
        move.worldPosition = input.screenToWorld(screen);
        // worldDelta compares with last frame's stored world position, so camera motion in between
        // counts; worldTotal projects the start pixel through the current camera, so it does not.
        move.worldDelta = m_twoFinger ? move.worldPosition - m_twoFinger->worldPosition : Vec2{};
        move.worldTotal = move.worldPosition - input.screenToWorld(m_twoFingerStart);
        if (secondary) {
            m_twoFinger = move;
        } else {
            // Reset before raising, so the Ended report goes out once even if a handler makes this
            // method return early.
            m_twoFinger.reset();
        }
        twoFingerMove.raise(move);
        if (!live()) {
            return;
        }
    }

    for (size_t i = 0; i < m_fingers.size(); ++i) {
        if (!m_fingers[i].up) {
            continue;
        }
        const Finger f = m_fingers[i];
        // A canceled finger runs no taps but still raises fingerUp and releases its object.
        // Release comes last, so selectionOf still names the held object during taps and fingerUp.
        if (!f.canceled) {
            runTapGestures(f, now, input.screenDpi());
            if (!live()) {
                return;
            }
        }
        fingerUp.raise(f);
        if (!live()) {
            return;
        }
        release(f);
        if (!live()) {
            return;
        }
    }
}

void FingerManager::selectUnder(const Finger& finger) {
    auto* physics = engine().service<PhysicsService>();
    if (!physics) {
        if (!m_warnedNoPhysics) {
            m_warnedNoPhysics = true;
            logWarning("INPUT: [" + gameObject().name() + "] no physics service: fingers select nothing");
        }
        return;
    }
    // The nearest collider that belongs to a selectable wins; triggers and scenery above it (a
    // dock's sensor, a background) do not hide it.
    for (Collider2D* c : physics->overlapPointAll(finger.worldPosition, static_cast<uint32_t>(layerMask))) {
        Selectable* s = c->gameObject().getComponentInParent<Selectable>();
        if (!s || !s->isActiveAndEnabled()) {
            continue;
        }
        // Stops instead of looking deeper: a second finger on a held object must not pick up what
        // lies beneath it.
        if (s->isSelected()) {
            return;
        }
        // Recorded before beginSelection, so that if the manager is disabled during that call,
        // releaseAll finds the entry and ends it.
        m_held.push_back(Held{finger.index, Ref<Selectable>(s)});
        if (auto* d = s->getComponent<Draggable>(); d && d->isActiveAndEnabled()) {
            d->beginDrag(finger);
        }
        s->beginSelection(*this, finger);
        return;
    }
}

void FingerManager::runTapGestures(const Finger& finger, double now, float dpi) {
    // Handles rather than pointers, because one gesture's fingerLifted may destroy another in the
    // list.
    std::vector<Ref<TapGesture>> gestures;
    for (TapGesture* g : engine().findObjectsOfType<TapGesture>()) {
        gestures.emplace_back(g);
    }
    Selectable* held = selectionOf(finger.index);
    for (const Ref<TapGesture>& ref : gestures) {
        TapGesture* g = ref.get();
        if (!g || !g->isActiveAndEnabled()) {
            continue;
        }
        Selectable* own = g->getComponent<Selectable>();
        // A gesture sharing its object with a Selectable counts only lifts of the finger holding
        // that object; one without a Selectable gets every lift that is not canceled.
        if (own && own != held) {
            continue;
        }
        g->fingerLifted(finger, now, dpi);
        if (!live()) {
            return;
        }
    }
}

void FingerManager::release(const Finger& finger) {
    auto it =
        std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) { return h.finger == finger.index; });
    if (it == m_held.end()) {
        return;
    }
    Ref<Selectable> ref = it->selectable;
    // The entry goes before endSelection, so a call that disables the manager meanwhile does not
    // end this selection twice.
    m_held.erase(it);
    if (Selectable* s = ref.get()) {
        if (auto* d = s->getComponent<Draggable>()) {
            d->endDrag();
        }
        s->endSelection(finger);
    }
}

void FingerManager::releaseAll() {
    std::vector<Held> held = std::move(m_held);
    // A moved-from vector has unspecified contents, so it is emptied explicitly before
    // endSelection can lead back here.
    m_held.clear();
    for (const Held& h : held) {
        if (Selectable* s = h.selectable.get()) {
            if (auto* d = s->getComponent<Draggable>()) {
                d->endDrag();
            }
            s->endSelection(s->m_finger);
        }
    }
}

// Drops the record only; endDrag and endSelection are not called from here.
void FingerManager::forget(const Selectable& selectable) {
    // A selectable being destroyed already reads as none through its handle.
    std::erase_if(m_held, [&](const Held& h) { return !h.selectable || h.selectable.get() == &selectable; });
}

} // namespace qv
