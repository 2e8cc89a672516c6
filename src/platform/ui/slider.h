#pragma once

#include "platform/core/event.h"
#include "platform/data/binding.h"
#include "platform/ui/ui_control.h"
#include "platform/ui/ui_rect.h"

#include <optional>

namespace qv::ui {

/// Which way a slider's value grows.
enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

/// A value between `minValue` and `maxValue` set by dragging its handle or tapping its track.
///
/// Layout: the slider moves two optional rectangles along its direction by their anchors: the
/// fill (its anchors span from the start to the value) and the handle (both anchors at the value);
/// the other axis keeps the authored anchors. The track the pointer is measured against is the
/// handle's parent (else the fill's parent, else the slider itself). A press on the handle drags
/// it without a jump; a press elsewhere on the slider jumps the value to the finger and drags from
/// there.
///
/// Each change of the value (by the pointer or `setValue`) calls `onValueChanged` with the new
/// value (a float argument for operations that take one), then raises `valueChanged`; setting the
/// value it already has does nothing. `setValueWithoutNotify` changes value and layout silently.
///
/// Authored fields: those of `UIControl` (the target graphic defaults to the handle's graphic),
/// "fillRect", "handleRect" (UIRects), "direction" (enum `SliderDirection`, 0), "minValue" (0),
/// "maxValue" (1), "wholeNumbers" (false: round to whole numbers when true), "value" (0),
/// "onValueChanged" (a binding).
/// Operations for data: "SetValue" (float), "SetValueWithoutNotify" (float), "SetInteractable".
class Slider : public UIControl {
public:
    Event<float> valueChanged;

    [[nodiscard]] float value() const { return m_value; }
    /// Clamped to the range (and rounded with `wholeNumbers`); notifies when it changed.
    void setValue(float value);
    void setValueWithoutNotify(float value);
    [[nodiscard]] float minValue() const { return m_minValue; }
    [[nodiscard]] float maxValue() const { return m_maxValue; }
    /// Sets the range (swapped when given backwards) and clamps the value, notifying if it moved.
    void setRange(float minValue, float maxValue);
    [[nodiscard]] bool wholeNumbers() const { return m_wholeNumbers; }
    void setWholeNumbers(bool whole);
    [[nodiscard]] SliderDirection direction() const { return m_direction; }
    void setDirection(SliderDirection direction);
    /// The value as a fraction of the range, 0..1 (0 for an empty range).
    [[nodiscard]] float normalizedValue() const;
    void setNormalizedValue(float t);

    [[nodiscard]] UIRect* fillRect() const { return m_fillRect.get(); }
    [[nodiscard]] UIRect* handleRect() const { return m_handleRect.get(); }
    void setFillRect(UIRect* rect);
    void setHandleRect(UIRect* rect);

    [[nodiscard]] const Binding& onValueChangedBinding() const { return m_onValueChanged; }
    [[nodiscard]] Binding& onValueChangedBinding() { return m_onValueChanged; }

    void onEnable() override;

    static void reflect(ComponentBuilder<Slider>& b);

protected:
    void onPress(const PointerEvent& event) override;
    void onDrag(const PointerEvent& event) override;

private:
    void set(float value, bool notify);
    [[nodiscard]] float clampValue(float value) const;
    void updateVisuals();
    /// The fraction of the track under a canvas point, or none without a track.
    [[nodiscard]] std::optional<float> fractionAt(Vec2 canvasPoint) const;
    [[nodiscard]] bool horizontal() const {
        return m_direction == SliderDirection::LeftToRight || m_direction == SliderDirection::RightToLeft;
    }
    [[nodiscard]] bool reversed() const {
        return m_direction == SliderDirection::RightToLeft || m_direction == SliderDirection::TopToBottom;
    }

    Ref<UIRect> m_fillRect;
    Ref<UIRect> m_handleRect;
    SliderDirection m_direction = SliderDirection::LeftToRight;
    float m_minValue = 0.0f;
    float m_maxValue = 1.0f;
    bool m_wholeNumbers = false;
    float m_value = 0.0f;
    Binding m_onValueChanged;
    float m_dragOffset = 0.0f; // track fraction between the handle's centre and the finger
};

} // namespace qv::ui
