/*
 * Converts between world units, target pixels and screen points for an orthographic view, working
 * only from its arguments. The conversions rest on viewportPixels, which turns the fractional
 * viewport into whole pixels; pixelsPerUnit takes the scale from its height, and the view's
 * position maps to its centre. The screen functions wrap the pixel ones with a y flip.
 */
#include "platform/render/camera_view.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// A zero or negative size would divide by zero; such a camera shows a tiny area instead.
constexpr float kMinOrthographicSize = 1e-4f;

int roundEdge(float fraction, int extent) {
    const float f = clamp(fraction, 0.0f, 1.0f);
    return static_cast<int>(std::lround(f * static_cast<float>(extent)));
}

} // namespace

PixelViewport viewportPixels(const CameraView& view, PixelSize target) {
    const Rect& v = view.viewport;
    // Edges are rounded, not widths, so neighbouring viewports share an edge without gap or
    // overlap: on a width of 541, two halves cover 0 to 271 and 271 to 541.
    const int left = roundEdge(v.x, target.w);
    const int right = roundEdge(v.x + v.w, target.w);
    // The viewport's y runs up from the bottom; pixel rows run down from the top.
    const int top = roundEdge(1.0f - (v.y + v.h), target.h);
    const int bottom = roundEdge(1.0f - v.y, target.h);
    return PixelViewport{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

float pixelsPerUnit(const CameraView& view, PixelSize target) {
    const PixelViewport vp = viewportPixels(view, target);
    // Height alone sets the scale: 960 pixels at size 5 show 10 units, so 96 pixels per unit.
    return static_cast<float>(vp.h) / (2.0f * std::max(view.orthographicSize, kMinOrthographicSize));
}

Rect visibleWorldRect(const CameraView& view, PixelSize target) {
    const PixelViewport vp = viewportPixels(view, target);
    const float ppu = pixelsPerUnit(view, target);
    // A viewport without height has scale 0; returning an empty rectangle at the camera avoids
    // dividing by it.
    if (ppu <= 0.0f) {
        return Rect{view.position.x, view.position.y, 0.0f, 0.0f};
    }
    const float halfW = static_cast<float>(vp.w) / ppu * 0.5f;
    const float halfH = static_cast<float>(vp.h) / ppu * 0.5f;
    return Rect{view.position.x - halfW, view.position.y - halfH, 2.0f * halfW, 2.0f * halfH};
}

Vec2 worldToPixel(const CameraView& view, PixelSize target, Vec2 world) {
    const PixelViewport vp = viewportPixels(view, target);
    const float ppu = pixelsPerUnit(view, target);
    const float cx = static_cast<float>(vp.x) + static_cast<float>(vp.w) * 0.5f;
    const float cy = static_cast<float>(vp.y) + static_cast<float>(vp.h) * 0.5f;
    // World y runs up and rows run down, hence the minus: at scale 96, one unit above the camera
    // lies 96 rows above the centre.
    return Vec2{cx + (world.x - view.position.x) * ppu, cy - (world.y - view.position.y) * ppu};
}

Vec2 pixelToWorld(const CameraView& view, PixelSize target, Vec2 pixel) {
    const PixelViewport vp = viewportPixels(view, target);
    const float ppu = pixelsPerUnit(view, target);
    // With no scale there is no inverse, so every pixel maps to the camera's position.
    if (ppu <= 0.0f) {
        return view.position;
    }
    const float cx = static_cast<float>(vp.x) + static_cast<float>(vp.w) * 0.5f;
    const float cy = static_cast<float>(vp.y) + static_cast<float>(vp.h) * 0.5f;
    return Vec2{view.position.x + (pixel.x - cx) / ppu, view.position.y - (pixel.y - cy) / ppu};
}

Vec2 worldToScreen(const CameraView& view, PixelSize target, Vec2 world) {
    const Vec2 p = worldToPixel(view, target, world);
    return Vec2{p.x, static_cast<float>(target.h) - p.y};
}

Vec2 screenToWorld(const CameraView& view, PixelSize target, Vec2 screen) {
    return pixelToWorld(view, target, Vec2{screen.x, static_cast<float>(target.h) - screen.y});
}

bool viewportContainsPixel(const CameraView& view, PixelSize target, Vec2 pixel) {
    return viewportPixels(view, target).contains(pixel);
}

} // namespace qv
