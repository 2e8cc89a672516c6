/*
 * Keeps a number inside a range and shows it by moving the anchors of a fill and a handle.
 * Setters, range changes and the pointer all end in set, which clamps, stores, updates the visuals
 * and only then notifies. The pointer gets there through fractionAt, which turns a canvas point
 * into a fraction of the track; onPress leaves the grip offset that onDrag adds. onEnable puts the
 * fields in order without notifying.
 */
#include "platform/ui/slider.h"

#include "platform/input/input_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/ui_service.h"

#include <cmath>
#include <utility>

namespace qv::ui {
namespace {

PixelSize screenOf(const Component& c) {
    const UIService* service = UIService::find(c.engine());
    return service ? service->screenSize() : kDefaultScreenSize;
}

} // namespace

float Slider::clampValue(float value) const {
    float v = clamp(value, m_minValue, m_maxValue);
    if (m_wholeNumbers) {
        v = std::round(v);
        // Rounding can leave a range with fractional ends: in 0..2.5 the value 2.5 rounds to 3 and
        // is brought back to 2.
        v = clamp(v, std::ceil(m_minValue), std::floor(m_maxValue));
    }
    return v;
}

void Slider::set(float value, bool notify) {
    if (!std::isfinite(value)) {
        return;
    }
    const float v = clampValue(value);
    if (v == m_value) {
        // The fraction can change while the value doesn't: 5 moves from 0.5 to 0.25 when the range
        // goes from 0..10 to 0..20.
        updateVisuals();
        return;
    }
    m_value = v;
    updateVisuals();
    if (notify) {
        // The calls may destroy this slider, so they run from a local copy, and the event is
        // raised only if the reference still finds it.
        const Binding calls = m_onValueChanged;
        Ref<Slider> self = ref<Slider>();
        calls.invoke(ArgValue{v});
        if (Slider* alive = self.get()) {
            alive->valueChanged.raise(v);
        }
    }
}

void Slider::setValue(float value) { set(value, true); }
void Slider::setValueWithoutNotify(float value) { set(value, false); }

void Slider::setRange(float minValue, float maxValue) {
    if (minValue > maxValue) {
        std::swap(minValue, maxValue);
    }
    // Both ends must be stored before set clamps against them; a value of 8 drops to 5, with
    // notice, when the range becomes 0..5.
    m_minValue = minValue;
    m_maxValue = maxValue;
    set(m_value, true);
}

void Slider::setWholeNumbers(bool whole) {
    m_wholeNumbers = whole;
    set(m_value, true);
}

void Slider::setDirection(SliderDirection direction) {
    m_direction = direction;
    updateVisuals();
}

float Slider::normalizedValue() const {
    const float span = m_maxValue - m_minValue;
    // A range of no width gives 0 instead of dividing by zero.
    return span > 0.0f ? clamp((m_value - m_minValue) / span, 0.0f, 1.0f) : 0.0f;
}

void Slider::setNormalizedValue(float t) { setValue(lerp(m_minValue, m_maxValue, clamp(t, 0.0f, 1.0f))); }

void Slider::setFillRect(UIRect* rect) {
    m_fillRect = Ref<UIRect>(rect);
    updateVisuals();
}

void Slider::setHandleRect(UIRect* rect) {
    m_handleRect = Ref<UIRect>(rect);
    updateVisuals();
}

void Slider::updateVisuals() {
    const float t = normalizedValue();
    const int axis = horizontal() ? 0 : 1;
    auto setAxis = [axis](Vec2& v, float value) { (axis == 0 ? v.x : v.y) = value; };
    if (UIRect* fill = m_fillRect.get()) {
        Vec2 lo = fill->anchorMin();
        Vec2 hi = fill->anchorMax();
        // Only the slider's own axis is changed. At 0.25 reversed, the fill spans 0.75 to 1 and
        // the handle sits at 0.75.
        setAxis(lo, reversed() ? 1.0f - t : 0.0f);
        setAxis(hi, reversed() ? 1.0f : t);
        fill->setAnchors(lo, hi);
    }
    if (UIRect* handle = m_handleRect.get()) {
        Vec2 lo = handle->anchorMin();
        Vec2 hi = handle->anchorMax();
        const float at = reversed() ? 1.0f - t : t;
        setAxis(lo, at);
        setAxis(hi, at);
        handle->setAnchors(lo, hi);
    }
}

std::optional<float> Slider::fractionAt(Vec2 canvasPoint) const {
    // Anchors are fractions of the parent, so the handle's parent is the track, then the fill's,
    // then the slider itself.
    const GameObject* track = &gameObject();
    if (const UIRect* handle = m_handleRect.get(); handle && handle->transform().parent()) {
        track = &handle->transform().parent()->gameObject();
    } else if (const UIRect* fill = m_fillRect.get(); fill && fill->transform().parent()) {
        track = &fill->transform().parent()->gameObject();
    }
    const auto placement = placementOf(*track, screenOf(*this));
    if (!placement) {
        return std::nullopt;
    }
    const Vec2 p = placement->toCanvas.inverse(canvasPoint);
    const Rect& r = placement->local;
    const float length = horizontal() ? r.w : r.h;
    if (!(length > 0.0f)) {
        return std::nullopt;
    }
    // Left unclamped, so onDrag can add its offset first; setNormalizedValue clamps the sum.
    float t = horizontal() ? (p.x - r.x) / r.w : (p.y - r.y) / r.h;
    if (reversed()) {
        t = 1.0f - t;
    }
    return t;
}

void Slider::onPress(const PointerEvent& event) {
    m_dragOffset = 0.0f;
    const auto t = fractionAt(event.canvasPosition);
    if (!t) {
        return;
    }
    // On the handle: keep the finger where it took hold of it. Elsewhere: jump to the finger.
    if (const UIRect* handle = m_handleRect.get()) {
        if (const auto r = handle->canvasRect(); r && r->contains(event.canvasPosition)) {
            // With the value at 0.5 and the finger at 0.53, the offset is -0.03, and a drag to
            // 0.63 sets 0.6.
            m_dragOffset = normalizedValue() - *t;
            return;
        }
    }
    setNormalizedValue(*t);
}

void Slider::onDrag(const PointerEvent& event) {
    if (const auto t = fractionAt(event.canvasPosition)) {
        setNormalizedValue(*t + m_dragOffset);
    }
}

void Slider::onEnable() {
    if (!hasTargetGraphic()) {
        // A slider shades its handle when pressed, unless told otherwise.
        if (const UIRect* handle = m_handleRect.get()) {
            if (Graphic* g = handle->gameObject().getComponent<Graphic>()) {
                setTargetGraphic(g);
            }
        }
    }
    // The ends must be in order before clampValue uses them.
    if (m_minValue > m_maxValue) {
        std::swap(m_minValue, m_maxValue);
    }
    m_value = std::isfinite(m_value) ? clampValue(m_value) : m_minValue;
    updateVisuals();
    UIControl::onEnable();
}

void Slider::reflect(ComponentBuilder<Slider>& b) {
    reflectControl(b);
    // The value is bound as a plain field, past the checks in set, which is why onEnable repeats
    // them.
    b.field("fillRect", &Slider::m_fillRect)
        .field("handleRect", &Slider::m_handleRect)
        .field("direction", &Slider::m_direction)
        .field("minValue", &Slider::m_minValue)
        .field("maxValue", &Slider::m_maxValue)
        .field("wholeNumbers", &Slider::m_wholeNumbers)
        .field("value", &Slider::m_value)
        .field("onValueChanged", &Slider::m_onValueChanged);
    b.op("SetValue", &Slider::setValue).op("SetValueWithoutNotify", &Slider::setValueWithoutNotify);
}

QV_REGISTER_COMPONENT(Slider);

} // namespace qv::ui
