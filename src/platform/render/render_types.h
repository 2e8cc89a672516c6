#pragma once

#include "platform/core/math.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

/// Size of a render target or an image in whole pixels.
struct PixelSize {
    int w = 0;
    int h = 0;
    constexpr bool operator==(const PixelSize&) const = default;
};

/// One pixel, 8 bits per channel, straight (not premultiplied) alpha.
struct Pixel {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    constexpr bool operator==(const Pixel&) const = default;
};

/// Pixels read back from a target: rows from top to bottom, `width * height` entries.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;

    /// The pixel at column x, row y (row 0 is the top). Out of range reads a transparent pixel.
    [[nodiscard]] Pixel at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return Pixel{};
        }
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

/// Names one texture asset of a `Renderer`. Valid for as long as that renderer lives; a handle of a
/// missing asset stays valid and draws the checker. The zero handle is none.
struct TextureHandle {
    uint32_t id = 0;
    [[nodiscard]] constexpr bool valid() const { return id != 0; }
    constexpr bool operator==(const TextureHandle&) const = default;
};

/// What the renderer knows of a texture asset.
struct TextureInfo {
    std::string name;
    /// The picture's own size in pixels: a PNG's size, or an SVG's width and height at 1:1. A
    /// sprite's natural world size is this divided by its pixels-per-unit.
    PixelSize size;
    /// True when no file was found and the checker stands in.
    bool missing = false;
    /// True for SVG, which is rasterised again for large on-screen sizes.
    bool vector = false;
    /// Rasterisations held so far (one per size bucket for SVG).
    int rasterCount = 0;
};

/// What a renderer's textures hold now: the rasters of loaded pictures and the software renderer's
/// ready-made copies in pixels (4 bytes each), and the SVG files kept to rasterise other sizes.
/// What the text cache holds now, and what it has made so far: for benchmarks and tests.
struct TextUsage {
    size_t texturePixels = 0;
    size_t textures = 0;
    size_t openFonts = 0;
    size_t fontsOpened = 0;
    size_t texturesMade = 0;
};

struct TextureUsage {
    size_t rasterPixels = 0;
    size_t copyPixels = 0;
    size_t svgBytes = 0;
    /// Software copies made so far (each one a resample of its raster); a budget too small for a
    /// scene shows as copies made again and again.
    size_t copiesMade = 0;
    /// SVG rasters read from the raster cache, and written to it, so far (0 without one).
    size_t rastersFromCache = 0;
    size_t rastersToCache = 0;
};

/// One corner of a triangle for `Renderer::drawTriangles`: position in the current draw space,
/// colour (multiplied with the texture, if any) and texture coordinates 0..1 (v down the image).
struct Vertex {
    Vec2 position;
    Color color;
    Vec2 uv;
};

/// A textured quad. Units are those of the current draw space: world units under a camera, pixels
/// in screen space. Rotation and pivot mean the same in both spaces as seen on screen.
struct SpriteDraw {
    TextureHandle texture;
    /// Where the pivot lands.
    Vec2 position;
    /// Size of the whole quad. A negative component mirrors the picture on that axis.
    Vec2 size{1.0f, 1.0f};
    /// The point of the quad placed at `position` and rotated about, as fractions of its size from
    /// the bottom-left corner as seen on screen: (0.5, 0.5) is the centre.
    Vec2 pivot{0.5f, 0.5f};
    /// Degrees, counter-clockwise on screen.
    float rotation = 0.0f;
    /// Multiplies the picture; alpha fades it.
    Color color;
    /// Mirror the picture left-right / top-bottom inside the quad (before rotation).
    bool flipX = false;
    bool flipY = false;
    /// Part of the picture to draw, in the picture's own pixels (`TextureInfo::size`), with x, y the
    /// top-left corner as in image files. None draws the whole picture.
    std::optional<Rect> source;
    /// Scrolls the picture inside the quad, wrapping around, in fractions of the source: u to the
    /// right, v upwards. (0.25, 0) shows the picture shifted a quarter of its width to the left.
    Vec2 uvOffset;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

/// How `Renderer::drawText` sets a string. Sizes are in the units of the current draw space
/// (pixels in screen space); the font's pixel size is the size rounded.
struct TextStyle {
    float size = 24.0f;
    /// The colour of text outside colour tags; its alpha fades all the text.
    Color color;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    /// Break lines at spaces (and inside words longer than a line) to fit the box width.
    bool wrap = true;
    /// Pick the largest whole size in [minSize, maxSize] at which the text fits the box; `size` is
    /// then ignored. When even minSize does not fit, minSize is used and the text overflows.
    bool bestFit = false;
    float minSize = 10.0f;
    float maxSize = 40.0f;
    /// Start in the bold face.
    bool bold = false;
    /// Read <color=#RRGGBB>..</color>, <color=#RRGGBBAA>..</color> and <b>..</b>; off sets the
    /// string literally.
    bool richText = true;
    /// Multiplies the font's line height.
    float lineSpacing = 1.0f;
};

/// The size a string takes when set.
struct TextMetrics {
    /// Width of the widest line and height of all lines, in pixels.
    float width = 0.0f;
    float height = 0.0f;
    int lineCount = 0;
    /// The whole pixel size of the font used (after best fit).
    int fontSize = 0;
};

/// Counters of one frame's work, reset by `Renderer::beginFrame`.
struct RenderStats {
    int sprites = 0;
    int spritesCulled = 0;
    int shapes = 0;
    int texts = 0;
    int particles = 0;
    int geometryCalls = 0;
    int textCacheHits = 0;
    int textCacheMisses = 0;
};

} // namespace qv
