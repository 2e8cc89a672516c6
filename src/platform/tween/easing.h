#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace qv {

/// Easing curves by name: the classic in / out / in-out families. Data names them with strings:
/// "linear", then "easeIn<F>", "easeOut<F>", "easeInOut<F>" for F in Quad, Cubic, Quart, Quint,
/// Sine, Expo, Circ, Back, Elastic, Bounce (e.g. "easeOutBack", "easeInOutQuint").
enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

/// The eased fraction of progress `t`. `t` is clamped to 0..1, and the ends are exact: 0 at
/// t <= 0 and 1 at t >= 1 for every curve. Back and elastic curves leave 0..1 in between.
[[nodiscard]] float ease(Ease curve, float t);

/// The curve's data name ("easeOutBack").
[[nodiscard]] std::string_view easeName(Ease curve);
/// The curve of a data name, exactly as `easeName` spells it; nothing for an unknown name.
[[nodiscard]] std::optional<Ease> easeFromName(std::string_view name);
/// Every curve, in declaration order.
[[nodiscard]] std::span<const Ease> allEases();

} // namespace qv
