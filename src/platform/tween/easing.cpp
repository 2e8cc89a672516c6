/*
 * Maps a curve and a progress fraction to an eased fraction by forwarding to tweeny, and converts
 * curves to and from their data names. One table pairs the curves with their names: both name
 * lookups scan it, and the list of all curves is derived from it at compile time, so these can't
 * disagree. `ease` settles both ends itself and passes only progress strictly between 0 and 1 on
 * to the library. It is all constant data and stateless functions, so no call order matters.
 */
#include "platform/tween/easing.h"

#include <tweeny/easing.h>

#include <array>

namespace qv {
namespace {

struct Named {
    Ease curve;
    std::string_view name;
};

// The rows follow the declaration order of `Ease`, which `allEases` promises to its callers. The
// size is written out, so a new curve needs the count raised, a row here and a case in `run`. A
// count larger than the number of rows still compiles and leaves spare entries of `Ease::Linear`
// with an empty name.
constexpr std::array<Named, 31> kCurves{{
    {Ease::Linear, "linear"},
    {Ease::InQuad, "easeInQuad"},
    {Ease::OutQuad, "easeOutQuad"},
    {Ease::InOutQuad, "easeInOutQuad"},
    {Ease::InCubic, "easeInCubic"},
    {Ease::OutCubic, "easeOutCubic"},
    {Ease::InOutCubic, "easeInOutCubic"},
    {Ease::InQuart, "easeInQuart"},
    {Ease::OutQuart, "easeOutQuart"},
    {Ease::InOutQuart, "easeInOutQuart"},
    {Ease::InQuint, "easeInQuint"},
    {Ease::OutQuint, "easeOutQuint"},
    {Ease::InOutQuint, "easeInOutQuint"},
    {Ease::InSine, "easeInSine"},
    {Ease::OutSine, "easeOutSine"},
    {Ease::InOutSine, "easeInOutSine"},
    {Ease::InExpo, "easeInExpo"},
    {Ease::OutExpo, "easeOutExpo"},
    {Ease::InOutExpo, "easeInOutExpo"},
    {Ease::InCirc, "easeInCirc"},
    {Ease::OutCirc, "easeOutCirc"},
    {Ease::InOutCirc, "easeInOutCirc"},
    {Ease::InBack, "easeInBack"},
    {Ease::OutBack, "easeOutBack"},
    {Ease::InOutBack, "easeInOutBack"},
    {Ease::InElastic, "easeInElastic"},
    {Ease::OutElastic, "easeOutElastic"},
    {Ease::InOutElastic, "easeInOutElastic"},
    {Ease::InBounce, "easeInBounce"},
    {Ease::OutBounce, "easeOutBounce"},
    {Ease::InOutBounce, "easeInOutBounce"},
}};

// Filled by a lambda at compile time. Its static storage keeps the span returned by `allEases`
// valid for the whole program.
constexpr std::array<Ease, kCurves.size()> kAll = [] {
    std::array<Ease, kCurves.size()> out{};
    for (size_t i = 0; i < kCurves.size(); ++i) {
        out[i] = kCurves[i].curve;
    }
    return out;
}();

float run(Ease curve, float t) {
    using E = tweeny::easing;
    switch (curve) {
    case Ease::Linear:
        return E::linear.run(t, 0.0f, 1.0f);
    case Ease::InQuad:
        return E::quadraticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuad:
        return E::quadraticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuad:
        return E::quadraticInOut.run(t, 0.0f, 1.0f);
    case Ease::InCubic:
        return E::cubicIn.run(t, 0.0f, 1.0f);
    case Ease::OutCubic:
        return E::cubicOut.run(t, 0.0f, 1.0f);
    case Ease::InOutCubic:
        return E::cubicInOut.run(t, 0.0f, 1.0f);
    case Ease::InQuart:
        return E::quarticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuart:
        return E::quarticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuart:
        return E::quarticInOut.run(t, 0.0f, 1.0f);
    case Ease::InQuint:
        return E::quinticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuint:
        return E::quinticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuint:
        return E::quinticInOut.run(t, 0.0f, 1.0f);
    case Ease::InSine:
        return E::sinusoidalIn.run(t, 0.0f, 1.0f);
    case Ease::OutSine:
        return E::sinusoidalOut.run(t, 0.0f, 1.0f);
    case Ease::InOutSine:
        return E::sinusoidalInOut.run(t, 0.0f, 1.0f);
    case Ease::InExpo:
        return E::exponentialIn.run(t, 0.0f, 1.0f);
    case Ease::OutExpo:
        return E::exponentialOut.run(t, 0.0f, 1.0f);
    case Ease::InOutExpo:
        return E::exponentialInOut.run(t, 0.0f, 1.0f);
    case Ease::InCirc:
        return E::circularIn.run(t, 0.0f, 1.0f);
    case Ease::OutCirc:
        return E::circularOut.run(t, 0.0f, 1.0f);
    case Ease::InOutCirc:
        return E::circularInOut.run(t, 0.0f, 1.0f);
    case Ease::InBack:
        return E::backIn.run(t, 0.0f, 1.0f);
    case Ease::OutBack:
        return E::backOut.run(t, 0.0f, 1.0f);
    case Ease::InOutBack:
        return E::backInOut.run(t, 0.0f, 1.0f);
    case Ease::InElastic:
        return E::elasticIn.run(t, 0.0f, 1.0f);
    case Ease::OutElastic:
        return E::elasticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutElastic:
        return E::elasticInOut.run(t, 0.0f, 1.0f);
    case Ease::InBounce:
        return E::bounceIn.run(t, 0.0f, 1.0f);
    case Ease::OutBounce:
        return E::bounceOut.run(t, 0.0f, 1.0f);
    case Ease::InOutBounce:
        return E::bounceInOut.run(t, 0.0f, 1.0f);
    }
    return t;
}

} // namespace

float ease(Ease curve, float t) {
    // The exponential curves only come near their ends (2^-10 short); a tween or key must land
    // exactly where it was told, so the ends are fixed here for every curve.
    if (!(t > 0.0f)) {
        // The negated test brings NaN here too, as every ordered comparison with NaN is false; `t
        // <= 0.0f` would let it through to the curve.
        return 0.0f;
    }
    if (t >= 1.0f) {
        return 1.0f;
    }
    return run(curve, t);
}

// A value that is not in the table reads as "linear", which matches how `run` treats it. The
// returned view points at a string literal, so it does not dangle.
std::string_view easeName(Ease curve) {
    for (const Named& n : kCurves) {
        if (n.curve == curve) {
            return n.name;
        }
    }
    return "linear";
}

// The match is exact and case-sensitive: "easeOutBack" is found, "EaseOutBack" and "OutBack" are
// not. The caller chooses the fallback.
std::optional<Ease> easeFromName(std::string_view name) {
    for (const Named& n : kCurves) {
        if (n.name == name) {
            return n.curve;
        }
    }
    return std::nullopt;
}

std::span<const Ease> allEases() { return kAll; }

} // namespace qv
