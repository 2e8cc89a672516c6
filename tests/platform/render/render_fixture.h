#pragma once

#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace qv {

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "rgba(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

namespace test {

/// Colour equality within a small tolerance per channel (filtering and rounding), alpha ignored.
inline ::testing::AssertionResult nearRgb(Pixel actual, Pixel expected, int tolerance = 3) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

inline constexpr Pixel kRed{255, 0, 0, 255};
inline constexpr Pixel kGreen{0, 255, 0, 255};
inline constexpr Pixel kBlue{0, 0, 255, 255};
inline constexpr Pixel kWhite{255, 255, 255, 255};
inline constexpr Pixel kBlack{0, 0, 0, 255};
inline constexpr Pixel kMagenta{255, 0, 255, 255};

/// An off-screen renderer of the given size, failing the test when it cannot be made.
inline std::unique_ptr<Renderer> offscreen(int w, int h) {
    RenderTargetOptions options;
    options.kind = TargetKind::Offscreen;
    options.size = PixelSize{w, h};
    auto r = Renderer::create(options);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? std::move(r.value()) : nullptr;
}

inline Image readBack(Renderer& r) {
    auto image = r.readPixels();
    EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error());
    return image.ok() ? std::move(image.value()) : Image{};
}

/// Where tests may write files (pictures to look at).
inline std::string outputPath(const std::string& file) {
    return std::string(QV_RENDER_TEST_OUTPUT_DIR) + "/" + file;
}

} // namespace test
} // namespace qv
