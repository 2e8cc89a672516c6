/*
 * Turns the static start functions of `Tween` into actions that write a position, rotation, scale,
 * colour or plain number, and hands them to the engine's `TweenService`. The start functions go
 * through `TweenStarter`, which refuses objects already marked for destruction and wraps the
 * service's id in a handle. The service calls an action's `begin` once, when the delay is over, to
 * fix what it needs, then `apply` on each step until `last` is true. The setters of a handle find
 * the service again through the current engine and pass it the id, so a handle owns nothing.
 */
#include "platform/tween/tween.h"

#include "platform/core/log.h"
#include "platform/data/registry.h"
#include "platform/scene/colorable.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween_service.h"

#include <cmath>
#include <memory>
#include <optional>

namespace qv {
namespace {

// Bit i of a mask stands for axis i, tested as `1u << i`: x is 1, y is 2 and z is 4, so 7 selects
// all three.
constexpr unsigned kAxisX = 1u;
constexpr unsigned kAxisY = 2u;
constexpr unsigned kAllAxes = 7u;

// Index 0 is x, 1 is y and anything else is z, so callers keep i within 0..2. This one returns a
// reference to write through; `axisOf` reads from a copy.
float& axis(Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
float axisOf(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

Vec3 readPosition(const Transform& t, Space space) {
    return space == Space::World ? t.position() : t.localPosition();
}

void writePosition(Transform& t, Space space, Vec3 p) {
    if (space == Space::World) {
        t.setPosition(p);
    } else {
        t.setLocalPosition(p);
    }
}

// The last step returns b itself, because a + (b - a) * 1 can miss b through float rounding. With
// a = 2, b = 6 and eased = 0.25 the result is 3. The fraction is not clamped, so back and elastic
// curves can overshoot.
float tweenLerp(float a, float b, float eased, bool last) { return last ? b : a + (b - a) * eased; }

// How the given vector is read: as the start, as the end, or as an offset from the start.
enum class MoveMode { From, To, By };

// Moves a position along the axes in the mask. `begin` fixes both ends, and `apply` interpolates
// between them.
class MoveAction : public TweenAction {
public:
    MoveAction(MoveMode mode, Vec3 value, unsigned axes, Space space, float speed, Vec3 place)
        : m_mode(mode), m_value(value), m_axes(axes), m_space(space), m_speed(speed), m_place(place) {}

    // `To` and `By` start from the position found at this moment, after any delay. `From` can't,
    // as `TweenStarter::move` has already displaced the object; it returns to the place recorded
    // before that.
    bool begin(GameObject& target, float& duration) override {
        const Vec3 now = readPosition(target.transform(), m_space);
        switch (m_mode) {
        case MoveMode::From:
            m_start = m_value;
            m_end = m_place;
            break;
        case MoveMode::To:
            m_start = now;
            m_end = m_value;
            break;
        case MoveMode::By:
            m_start = now;
            m_end = now + m_value;
            break;
        }
        // A speed of 0 marks a timed move, whose duration stays as the service set it. Otherwise
        // the duration is the distance over the selected axes divided by the speed: from (0, 0, 0)
        // to (3, 4, 0) at speed 2 it is 5 / 2 = 2.5 seconds. A distance of 0 gives a duration of
        // 0, so the move ends in its first step.
        if (m_speed > 0.0f) {
            float squared = 0.0f;
            for (int i = 0; i < 3; ++i) {
                if (m_axes & (1u << i)) {
                    const float d = axisOf(m_end, i) - axisOf(m_start, i);
                    squared += d * d;
                }
            }
            duration = std::sqrt(squared) / m_speed;
        }
        return true;
    }

    bool apply(GameObject& target, float eased, bool last) override {
        // Read afresh on each step so that the unselected axes keep their current values. A tween
        // on x and another on y can then run together without undoing each other.
        Vec3 p = readPosition(target.transform(), m_space);
        for (int i = 0; i < 3; ++i) {
            if (m_axes & (1u << i)) {
                axis(p, i) = tweenLerp(axisOf(m_start, i), axisOf(m_end, i), eased, last);
            }
        }
        writePosition(target.transform(), m_space, p);
        // True keeps the tween going; false would make the service end it without its completions.
        return true;
    }

private:
    MoveMode m_mode;
    Vec3 m_value;
    unsigned m_axes;
    Space m_space;
    // Units per second, or 0 when the move runs for a given time.
    float m_speed;
    // Where the object stood before a `From` move displaced it; read in that mode only.
    Vec3 m_place;
    Vec3 m_start;
    Vec3 m_end;
};

// Treats the angle as a plain number: going from 350 to 10 turns back through 340 degrees, not
// forward through 20.
class RotateAction : public TweenAction {
public:
    RotateAction(bool relative, float degrees) : m_relative(relative), m_degrees(degrees) {}
    bool begin(GameObject& target, float&) override {
        m_start = target.transform().localRotation();
        // From 30, a relative 90 ends at 120 and an absolute 90 ends at 90.
        m_end = m_relative ? m_start + m_degrees : m_degrees;
        return true;
    }
    bool apply(GameObject& target, float eased, bool last) override {
        target.transform().setLocalRotation(tweenLerp(m_start, m_end, eased, last));
        return true;
    }

private:
    bool m_relative;
    float m_degrees;
    float m_start = 0.0f;
    float m_end = 0.0f;
};

// The end is known from construction, so `begin` only records the start. Both parts use the same
// eased fraction and arrive together.
class ScaleAction : public TweenAction {
public:
    explicit ScaleAction(Vec2 to) : m_end(to) {}
    bool begin(GameObject& target, float&) override {
        m_start = target.transform().localScale();
        return true;
    }
    bool apply(GameObject& target, float eased, bool last) override {
        target.transform().setLocalScale(
            {tweenLerp(m_start.x, m_end.x, eased, last), tweenLerp(m_start.y, m_end.y, eased, last)});
        return true;
    }

private:
    Vec2 m_start;
    Vec2 m_end;
};

// Fades the whole colour or just the alpha. No pointer to the `Colorable` is kept between calls.
class ColorAction : public TweenAction {
public:
    ColorAction(bool alphaOnly, Color to) : m_alphaOnly(alphaOnly), m_end(to) {}
    bool begin(GameObject& target, float&) override {
        auto* colorable = target.getComponent<Colorable>();
        if (!colorable) {
            logWarning("TWEEN: [" + target.name() +
                       "] nothing to colour: the object has no sprite, image or text");
            // Makes the service finish the tween at once, so its completions are dropped.
            return false;
        }
        m_start = colorable->color();
        if (m_alphaOnly) {
            // Replaces the tint of the given colour with the start's, so that the two ends differ
            // in alpha alone.
            m_end = m_start.withAlpha(m_end.a);
        }
        return true;
    }
    bool apply(GameObject& target, float eased, bool last) override {
        // Looked up each step: the drawing component may have been removed meanwhile.
        auto* colorable = target.getComponent<Colorable>();
        if (!colorable) {
            // Ends the tween early; its completions do not run.
            return false;
        }
        Color c = last ? m_end : Color::lerp(m_start, m_end, eased);
        if (m_alphaOnly) {
            // Only the alpha is this tween's; the tint may be changed by others meanwhile.
            c = colorable->color().withAlpha(c.a);
        }
        colorable->setColor(c);
        return true;
    }

private:
    bool m_alphaOnly;
    Color m_start;
    Color m_end;
};

// Hands each number to a callback instead of writing to the object, which only ties the tween to
// its lifetime.
class ValueAction : public TweenAction {
public:
    ValueAction(float from, float to, std::function<void(float)> fn)
        : m_from(from), m_to(to), m_fn(std::move(fn)) {}
    // An empty function is refused here, because calling it in `apply` would throw
    // `std::bad_function_call`.
    bool begin(GameObject&, float&) override { return static_cast<bool>(m_fn); }
    bool apply(GameObject&, float eased, bool last) override {
        m_fn(tweenLerp(m_from, m_to, eased, last));
        return true;
    }

private:
    float m_from;
    float m_to;
    std::function<void(float)> m_fn;
};

// For starting and needing a service, where its absence is logged. The handle methods use
// `currentService`, which stays silent.
TweenService* serviceFor(const GameObject& object) {
    TweenService* service = TweenService::of(object.engine());
    if (!service) {
        logError("TWEEN: [" + object.name() +
                 "] no tween service; call TweenService::install(engine) at start-up");
    }
    return service;
}

// A handle stores an id but no engine, so it is meaningful only while the engine that started its
// tween is current. Null here makes the handle act as inactive.
TweenService* currentService() {
    return Engine::hasCurrent() ? TweenService::of(Engine::current()) : nullptr;
}

} // namespace

/// Starts tweens on behalf of the static functions (the only place a `Tween` is made from an id).
struct TweenStarter {
    // Shared by the rotation, scale, colour and value tweens. An object marked for destruction
    // quietly yields an inactive handle, and the unused action is freed. Otherwise the service
    // takes ownership of the action.
    static Tween start(GameObject& object, std::unique_ptr<TweenAction> action, float seconds, Ease curve) {
        if (object.isDestroyRequested()) {
            return {};
        }
        TweenService* service = serviceFor(object);
        if (!service) {
            return {};
        }
        return Tween(service->start(object, std::move(action), seconds, curve));
    }

    // Does every check that can refuse the move before it touches the object, because a `From`
    // move displaces it right here and a refused call must leave it in place. `speed` is empty for
    // a timed move, and `what` names the public function in the log.
    static Tween move(GameObject& object, MoveMode mode, Vec3 value, unsigned axes, float seconds,
                      std::optional<float> speed, Ease curve, Space space, const char* what) {
        if (object.isDestroyRequested()) {
            return {};
        }
        TweenService* service = serviceFor(object);
        if (!service) {
            return {};
        }
        // The negated comparison refuses a NaN speed as well.
        if (speed && !(*speed > 0.0f)) {
            logError("TWEEN: [" + object.name() + "] " + what + ": the speed must be above 0, not " +
                     std::to_string(*speed));
            return {};
        }
        Vec3 place;
        if (mode == MoveMode::From) {
            // The object shows at its start from now on, through any delay.
            place = readPosition(object.transform(), space);
            // A copy, as `place` must keep the original position. For `moveFromX` with x = 5 on an
            // object at (2, 3, 0), the object jumps to (5, 3, 0) while `place` stays (2, 3, 0),
            // and the action brings x from 5 back to 2.
            Vec3 p = place;
            for (int i = 0; i < 3; ++i) {
                if (axes & (1u << i)) {
                    axis(p, i) = axisOf(value, i);
                }
            }
            writePosition(object.transform(), space, p);
        }
        auto action = std::make_unique<MoveAction>(mode, value, axes, space, speed.value_or(0.0f), place);
        // A speed move is queued with a duration of 0, which `MoveAction::begin` replaces once the
        // distance is known.
        return Tween(service->start(object, std::move(action), speed ? 0.0f : seconds, curve));
    }
};

Tween Tween::moveFrom(GameObject& object, Vec3 from, float seconds, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::From, from, kAllAxes, seconds, std::nullopt, curve, space,
                              "moveFrom");
}
// The zeros for y and z are never written, since the mask lets only x through.
Tween Tween::moveFromX(GameObject& object, float x, float seconds, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::From, Vec3{x, 0, 0}, kAxisX, seconds, std::nullopt, curve,
                              space, "moveFromX");
}
Tween Tween::moveFromY(GameObject& object, float y, float seconds, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::From, Vec3{0, y, 0}, kAxisY, seconds, std::nullopt, curve,
                              space, "moveFromY");
}
Tween Tween::moveTo(GameObject& object, Vec3 to, float seconds, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::To, to, kAllAxes, seconds, std::nullopt, curve, space,
                              "moveTo");
}
Tween Tween::moveBy(GameObject& object, Vec3 amount, float seconds, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::By, amount, kAllAxes, seconds, std::nullopt, curve, space,
                              "moveBy");
}
// The 0 seconds have no effect; a given speed decides the duration.
Tween Tween::moveFromAtSpeed(GameObject& object, Vec3 from, float speed, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::From, from, kAllAxes, 0.0f, speed, curve, space,
                              "moveFromAtSpeed");
}
Tween Tween::moveFromXAtSpeed(GameObject& object, float x, float speed, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::From, Vec3{x, 0, 0}, kAxisX, 0.0f, speed, curve, space,
                              "moveFromXAtSpeed");
}
Tween Tween::moveFromYAtSpeed(GameObject& object, float y, float speed, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::From, Vec3{0, y, 0}, kAxisY, 0.0f, speed, curve, space,
                              "moveFromYAtSpeed");
}
Tween Tween::moveToAtSpeed(GameObject& object, Vec3 to, float speed, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::To, to, kAllAxes, 0.0f, speed, curve, space, "moveToAtSpeed");
}
Tween Tween::moveByAtSpeed(GameObject& object, Vec3 amount, float speed, Ease curve, Space space) {
    return TweenStarter::move(object, MoveMode::By, amount, kAllAxes, 0.0f, speed, curve, space,
                              "moveByAtSpeed");
}

// The flag asks for a relative turn; `rotateTo` passes false for an absolute one.
Tween Tween::rotateBy(GameObject& object, float degrees, float seconds, Ease curve) {
    return TweenStarter::start(object, std::make_unique<RotateAction>(true, degrees), seconds, curve);
}
Tween Tween::rotateTo(GameObject& object, float degrees, float seconds, Ease curve) {
    return TweenStarter::start(object, std::make_unique<RotateAction>(false, degrees), seconds, curve);
}
Tween Tween::scaleTo(GameObject& object, Vec2 scale, float seconds, Ease curve) {
    return TweenStarter::start(object, std::make_unique<ScaleAction>(scale), seconds, curve);
}
Tween Tween::colorTo(GameObject& object, Color color, float seconds, Ease curve) {
    return TweenStarter::start(object, std::make_unique<ColorAction>(false, color), seconds, curve);
}
// The white never reaches the object: with the flag set, `ColorAction` takes just the alpha from
// this colour.
Tween Tween::alphaTo(GameObject& object, float alpha, float seconds, Ease curve) {
    return TweenStarter::start(object, std::make_unique<ColorAction>(true, Color{1, 1, 1, alpha}), seconds,
                               curve);
}
// An empty `apply` still returns an active handle; the tween then ends without completions when it
// tries to begin.
Tween Tween::value(GameObject& owner, float from, float to, float seconds, Ease curve,
                   std::function<void(float)> apply) {
    return TweenStarter::start(owner, std::make_unique<ValueAction>(from, to, std::move(apply)), seconds,
                               curve);
}

// Uses the object's own engine, as `countOn` does, and quietly does nothing when no service is
// installed.
void Tween::cancelAll(GameObject& object) {
    if (TweenService* s = TweenService::of(object.engine())) {
        s->cancelAll(object);
    }
}

int Tween::countOn(const GameObject& object) {
    const TweenService* s = TweenService::of(object.engine());
    return s ? s->countOn(object) : 0;
}

// The service's lookup rejects id 0, so a default-made handle reads as inactive.
bool Tween::isActive() const {
    const TweenService* s = currentService();
    return s && s->isActive(m_id);
}

// Only marks the tween; the service takes it off its list at the end of a `lateUpdate`.
void Tween::cancel() {
    if (TweenService* s = currentService()) {
        s->cancel(m_id);
    }
}

// The service's answer is discarded, so a delay that comes too late is ignored without notice.
Tween& Tween::delay(float seconds) {
    if (TweenService* s = currentService()) {
        (void)s->setDelay(m_id, seconds);
    }
    return *this;
}

Tween& Tween::onComplete(std::function<void()> fn) {
    if (TweenService* s = currentService()) {
        (void)s->addCompletion(m_id, std::move(fn));
    }
    return *this;
}

namespace {
// Resolves the operation and checks its argument now, so that mistakes are logged where the tween
// is set up and not when it ends. An error drops this completion only; the tween runs on. A null
// `argument` means that none was given.
void addNamedCompletion(uint64_t id, Component& target, std::string operation, const ArgValue* argument) {
    TweenService* s = currentService();
    // Null for a finished or unknown tween or a destroyed object, so a stale handle adds nothing
    // and logs nothing.
    GameObject* object = s ? s->target(id) : nullptr;
    if (!object) {
        return;
    }
    const ComponentType* type = target.type();
    // The completion captures `op` as a bare pointer, so the registry's entry must stay in place
    // until the tween ends.
    const OperationInfo* op = type ? type->findOperation(operation) : nullptr;
    const std::string subject = "TWEEN: [" + object->name() + "] ";
    if (!op) {
        logError(subject + "no operation '" + operation + "' on " + std::string(target.typeName()) +
                 "; completion dropped");
        return;
    }
    ArgValue converted;
    if (!argument) {
        if (op->argKind != ArgKind::None) {
            logError(subject + "operation '" + operation + "' needs " + argKindName(op->argKind) +
                     "; completion dropped");
            return;
        }
    } else if (op->argKind == ArgKind::None || !convertArg(*argument, op->argKind, converted) ||
               (op->argKind == ArgKind::Component &&
                !op->acceptsComponent(*std::get<Ref<Component>>(converted)))) {
        // Reached when the operation takes no argument, the value does not convert to its kind, or
        // the component is not one it accepts. The tests depend on that order: the component is
        // read from `converted` only after a successful conversion.
        logError(subject + "operation '" + operation + "' takes " + argKindName(op->argKind) +
                 "; completion dropped");
        return;
    }
    // A `Ref` instead of a raw pointer lets the completion notice that the target was destroyed
    // while the tween ran.
    Ref<Component> ref(&target);
    (void)s->addCompletion(id, [ref, op, converted, operation = std::move(operation)]() {
        Component* c = ref.get();
        if (!c) {
            logWarning("TWEEN: [" + operation + "] completion target is gone; call skipped");
            return;
        }
        // `converted` is the completion's own copy, so the caller's argument need not outlive
        // `onComplete`.
        op->call(*c, converted);
    });
}
} // namespace

Tween& Tween::onComplete(Component& target, std::string operation) {
    addNamedCompletion(m_id, target, std::move(operation), nullptr);
    return *this;
}

Tween& Tween::onComplete(Component& target, std::string operation, ArgValue argument) {
    addNamedCompletion(m_id, target, std::move(operation), &argument);
    return *this;
}

// The binding moves into the completion, which keeps it until the tween ends or is cancelled.
Tween& Tween::onComplete(Binding binding) {
    if (TweenService* s = currentService()) {
        (void)s->addCompletion(m_id, [b = std::move(binding)]() { b.invoke(); });
    }
    return *this;
}

Tween& Tween::ignoreTimeScale(bool ignore) {
    if (TweenService* s = currentService()) {
        (void)s->setIgnoreTimeScale(m_id, ignore);
    }
    return *this;
}

} // namespace qv
