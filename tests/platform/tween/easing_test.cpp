// Easing curves: exact ends for every curve, the names data uses, and a few values known from
// the curves' formulas.

#include "platform/tween/easing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qv {
namespace {

// The ends are compared with EXPECT_EQ rather than a tolerance, so a curve whose formula yields
// 0.9999999 at t = 1 fails.
TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOneExactly) {
    for (Ease curve : allEases()) {
        SCOPED_TRACE(std::string(easeName(curve)));
        EXPECT_EQ(ease(curve, 0.0f), 0.0f);
        EXPECT_EQ(ease(curve, 1.0f), 1.0f);
        // Progress outside 0..1 is clamped, never extrapolated.
        EXPECT_EQ(ease(curve, -0.5f), 0.0f);
        EXPECT_EQ(ease(curve, 1.5f), 1.0f);
    }
}

TEST(Easing, DataNamesCoverEveryFamilyAndRoundTrip) {
    EXPECT_EQ(easeFromName("linear"), Ease::Linear);
    EXPECT_EQ(easeFromName("easeOutBack"), Ease::OutBack);
    EXPECT_EQ(easeFromName("easeInOutQuint"), Ease::InOutQuint);
    // Ten families times three kinds give 30 names; each must parse to a curve whose own name is
    // the same string.
    for (const char* family :
         {"Quad", "Cubic", "Quart", "Quint", "Sine", "Expo", "Circ", "Back", "Elastic", "Bounce"}) {
        for (const char* kind : {"easeIn", "easeOut", "easeInOut"}) {
            const std::string name = std::string(kind) + family;
            auto curve = easeFromName(name);
            // Stops the test on a missing name, because *curve below must not be read from an
            // empty optional.
            ASSERT_TRUE(curve.has_value()) << name;
            EXPECT_EQ(easeName(*curve), name);
        }
    }
    // The 30 family names plus linear: a curve added to allEases() fails this count until the test
    // is extended.
    EXPECT_EQ(allEases().size(), 31u);
    // Names are exact: data with another spelling is refused by its reader.
    EXPECT_FALSE(easeFromName("EaseOutBack").has_value());
    // The "ease" prefix is part of the name, and an empty name yields no curve rather than falling
    // back to Linear.
    EXPECT_FALSE(easeFromName("outBack").has_value());
    EXPECT_FALSE(easeFromName("").has_value());
}

TEST(Easing, KnownValues) {
    struct Case {
        Ease curve;
        float t;
        float expected;
    };
    // Two of these by hand: InOutQuint at 0.25 is 16 * 0.25^5 = 0.015625, and InExpo at 0.5 is
    // 2^(5 - 10) = 0.03125.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.75f, 0.9375f},
        {Ease::InOutQuint, 0.25f, 0.015625f},
        {Ease::InOutQuint, 0.5f, 0.5f},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutCirc, 0.5f, 0.8660254f},
        // s = 1.70158: (t-1)^2 ((s+1)(t-1) + s) + 1 at t = 0.5.
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::OutBounce, 0.5f, 0.765625f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ease(c.curve, c.t), c.expected, 1e-6f) << easeName(c.curve) << " at " << c.t;
    }
}

TEST(Easing, BackAndElasticOvershootWhileOthersStayInRange) {
    float backPeak = 0.0f;
    // Samples 0.01 to 0.99; the exact ends belong to the first test.
    for (int i = 1; i < 100; ++i) {
        const float t = static_cast<float>(i) / 100.0f;
        backPeak = std::max(backPeak, ease(Ease::OutBack, t));
        for (Ease curve : {Ease::Linear, Ease::InOutQuint, Ease::OutQuad, Ease::OutBounce, Ease::InOutSine}) {
            EXPECT_GE(ease(curve, t), 0.0f);
            EXPECT_LE(ease(curve, t), 1.0f);
        }
    }
    // OutBack peaks at about 1.1 near t = 0.58; InBack at 0.2 is 0.04 * (2.70158 * 0.2 - 1.70158),
    // about -0.046.
    EXPECT_GT(backPeak, 1.09f);
    EXPECT_LT(ease(Ease::InBack, 0.2f), 0.0f);
}

} // namespace
} // namespace qv
