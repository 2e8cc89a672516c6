#pragma once

#include "platform/core/math.h"
#include "platform/core/result.h"
#include "platform/render/camera_view.h"
#include "platform/render/render_types.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;

namespace qv {

class ParticleEmitter;

enum class TargetKind {
    /// A desktop or phone window with SDL's renderer (vsync, resizable, high-DPI aware).
    Window,
    /// A software renderer drawing into a memory surface: headless runs, tests, pictures.
    Offscreen,
};

struct RenderTargetOptions {
    TargetKind kind = TargetKind::Offscreen;
    /// A window's size in points, or the off-screen picture's size in pixels. Portrait 9:16.
    PixelSize size{540, 960};
    std::string title = "Quarvel";
    bool vsync = true;
    bool resizable = true;
    /// Ask for the full pixel density of high-DPI displays; the drawable is then larger than the
    /// window's size in points, and every pixel size here is the drawable's.
    bool highDpi = true;
};

/// Where pictures go: a window or an off-screen surface. Both modes hand the same kind of SDL
/// renderer to `Renderer`, so all drawing code is shared.
class RenderTarget {
public:
    /// Opens the window or makes the surface. Headless runs (kind Offscreen) choose SDL's "dummy"
    /// video driver unless SDL_VIDEODRIVER says otherwise.
    [[nodiscard]] static Result<std::unique_ptr<RenderTarget>> create(const RenderTargetOptions& options);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    [[nodiscard]] TargetKind kind() const { return m_kind; }
    /// Size of the drawable in pixels, read live (a window may have been resized).
    [[nodiscard]] PixelSize pixelSize() const;
    /// A window's size in points (the unit of pointer events); the pixel size off-screen.
    [[nodiscard]] PixelSize windowSize() const;
    /// Fills the whole target, ignoring viewports.
    void clear(Color color);
    /// Shows the frame (windows). Take screenshots before this: afterwards a window's back buffer
    /// is undefined.
    void present();
    /// The frame drawn so far, whole target.
    [[nodiscard]] Result<Image> readPixels() const;
    /// Writes the frame drawn so far as a PNG, making missing parent folders.
    [[nodiscard]] Status saveScreenshot(const std::string& path) const;
    /// Scales everything drawn from now on by `scale` about the target's top-left corner, below
    /// the renderer's own coordinates (SDL's renderer scale); 1 draws as laid out. The render
    /// service's sketched frames use it.
    void setDrawScale(float scale);

    /// Backend hooks for the render service itself and its benchmark.
    [[nodiscard]] SDL_Renderer* sdlRenderer() const { return m_renderer; }
    [[nodiscard]] SDL_Window* sdlWindow() const { return m_window; }

private:
    RenderTarget() = default;

    TargetKind m_kind = TargetKind::Offscreen;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Surface* m_surface = nullptr;
    bool m_videoInit = false;
};

/// The coordinates of the draw calls between `beginCamera`/`beginScreen` and the next of them.
enum class DrawSpace {
    /// Target pixels over the whole target: origin at the top-left, y down.
    Screen,
    /// World units through the current camera, y up, clipped to its viewport.
    World,
};

/// Draws sprites, shapes, particles and text on a `RenderTarget` it owns, and owns the textures,
/// fonts and text cache made for it. One per target; main thread only.
///
/// A frame: `beginFrame`, optionally `clear`, then for each camera `beginCamera` and its draws
/// (e.g. `DrawList::flush`), then `beginScreen` and the UI, then `saveScreenshot` and/or `present`.
///
/// Line widths are always in pixels. Rotations are degrees counter-clockwise on screen in both
/// spaces. Shape rectangles are `Rect`s with x, y the corner of smallest coordinates: the bottom-left
/// in world space, the top-left in screen space.
class Renderer {
public:
    [[nodiscard]] static Result<std::unique_ptr<Renderer>> create(const RenderTargetOptions& options = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    [[nodiscard]] RenderTarget& target();
    /// Unique to this renderer in the process (never reused, unlike its address), from 1: lets a
    /// drawer keep texture handles it looked up and know when they belong to another renderer.
    [[nodiscard]] uint64_t instanceId() const;
    [[nodiscard]] PixelSize pixelSize() const;

    // --- Frame -------------------------------------------------------------------------------

    /// Resets the frame's counters and returns to screen space.
    void beginFrame();
    /// Fills the whole target.
    void clear(Color color);
    /// Enters world space for `view`: sets the viewport and clip to it and fills it with the
    /// view's background when `view.clear` is set.
    void beginCamera(const CameraView& view);
    /// Enters screen space: whole target, pixels.
    void beginScreen();
    [[nodiscard]] DrawSpace space() const;
    /// The camera of the current world space (meaningless in screen space).
    [[nodiscard]] const CameraView& camera() const;
    /// A point of the current space in target pixels (top-left origin, y down).
    [[nodiscard]] Vec2 toPixels(Vec2 point) const;
    /// A target pixel in the current space.
    [[nodiscard]] Vec2 fromPixels(Vec2 pixel) const;
    /// Pixels per unit of the current space (1 in screen space).
    [[nodiscard]] float pixelsPerUnit() const;
    /// `RenderTarget::present`, `readPixels`, `saveScreenshot`.
    void present();
    [[nodiscard]] Result<Image> readPixels() const;
    [[nodiscard]] Status saveScreenshot(const std::string& path) const;

    // --- Textures ----------------------------------------------------------------------------

    /// Sprites (sprites/<name>.svg|png) and fonts (fonts/) are assets, read through `openAsset`
    /// from the installed asset source. Folders given here are searched instead, in order (tests,
    /// tools); an empty list goes back to the asset source.
    void setAssetRoots(std::vector<std::string> roots);
    /// The folders given, or else the asset roots (`assetsRoot()`, `generatedAssetsRoot()`).
    [[nodiscard]] std::vector<std::string> assetRoots() const;
    /// Loads a sprite by asset name once and returns its handle. A missing one warns
    /// "RENDER: [name] texture not found" once and draws a magenta/black checker.
    [[nodiscard]] TextureHandle loadTexture(std::string_view name);
    [[nodiscard]] TextureInfo textureInfo(TextureHandle texture) const;
    /// `textureInfo(texture).size` and `.missing` without copying the name: for per-frame drawing.
    [[nodiscard]] PixelSize textureSize(TextureHandle texture) const;
    [[nodiscard]] bool isTextureMissing(TextureHandle texture) const;
    /// What the textures hold now (rasters, software copies, kept SVG files): for benchmarks.
    [[nodiscard]] TextureUsage textureUsage() const;
    /// Built-in pictures: opaque white (plain quads), a soft round dot (the default particle) and
    /// the missing-texture checker.
    [[nodiscard]] TextureHandle whiteTexture() const;
    [[nodiscard]] TextureHandle dotTexture() const;
    [[nodiscard]] TextureHandle checkerTexture() const;
    /// Frees all texture memory but the built-ins; handles stay valid and reload when drawn.
    void releaseTextureRasters();
    /// Frees the texture memory of pictures not drawn in the last `frames` frames (`beginFrame`
    /// counts them, this one included); they reload from their files when drawn again.
    void releaseIdleTextureRasters(int frames);
    /// SVG rasters are kept on disk in `dir` between runs (made when missing; see `RasterCache`),
    /// within `byteBudget` bytes (0: eight screens of the target's pixels, 32 to 192 MiB); an
    /// empty path keeps none. A folder that cannot be used is logged
    /// and the pictures are made from their files, as without one.
    void setRasterCacheDir(const std::filesystem::path& dir, uint64_t byteBudget = 0);
    /// Waits until the rasters made so far are written to the cache folder (benchmarks, tests; a
    /// run's end waits for them by itself).
    void finishRasterCacheWrites();

    // --- Drawing in the current space --------------------------------------------------------

    /// A textured quad. SVG pictures are rasterised for the on-screen size (size buckets a quarter
    /// octave apart, cached). A scrolling `uvOffset` is drawn as up to four wrapped pieces in one
    /// SDL_RenderGeometry call, so the quad may rotate as well. On the software renderer a sprite
    /// drawn again at the same size and tint comes from a ready-made copy (see
    /// `TextureStore::softwareCopy`); the picture is the same to within rounding.
    void drawSprite(const SpriteDraw& sprite);
    /// The `source` part of a picture (its own pixels, x, y the top-left corner as in image files)
    /// stretched over the upright `rect` of the current space, drawn from the picture's 1:1 raster as
    /// one axis-aligned copy: the stretched edges and centre of a sliced UI picture. On the software
    /// renderer a part drawn again at the same size and tint comes from a ready-made copy.
    void drawStretched(TextureHandle texture, const Rect& source, const Rect& rect, Color color);
    void fillRect(const Rect& rect, Color color);
    /// Outline with its stroke centred on the edges.
    void drawRect(const Rect& rect, float widthPixels, Color color);
    void fillCircle(Vec2 centre, float radius, Color color);
    void drawCircle(Vec2 centre, float radius, float widthPixels, Color color);
    /// A convex polygon, points in either winding.
    void fillPolygon(std::span<const Vec2> points, Color color);
    void drawLine(Vec2 from, Vec2 to, float widthPixels, Color color);
    void drawPolyline(std::span<const Vec2> points, bool closed, float widthPixels, Color color);
    /// Triangles with per-vertex colour, optionally textured. Without indices every three vertices
    /// make a triangle; indices out of range drop the call. SVG textures use their 1:1 raster.
    /// Known limit of SDL's software renderer: two textured triangles forming an upright rectangle
    /// are drawn as a plain texture copy, so texture coordinates turned a quarter inside such a
    /// rectangle come out wrong there (sprites avoid this themselves).
    void drawTriangles(std::span<const Vertex> vertices, std::span<const int> indices = {},
                       TextureHandle texture = {});
    /// Every live particle as an upright quad of its size and colour (in 32 steps a channel), in
    /// one call. No texture draws the built-in dot.
    void drawParticles(const ParticleEmitter& emitter, TextureHandle texture = {});

    // --- Text ---------------------------------------------------------------------------------

    /// Sets `text` in `box` (current space; the style's sizes are in its units too) and returns
    /// the metrics in pixels. `rotation` turns the box about its centre. Text textures are cached by
    /// string, size, colour, wrap width and alignment (least recently used go first), so drawing the
    /// same text every frame costs one lookup.
    TextMetrics drawText(std::string_view text, const TextStyle& style, const Rect& box,
                         float rotation = 0.0f);
    /// Size of `text` in pixels at `style.size` pixels, lines broken at `wrapWidth` pixels when the
    /// style wraps and the width is positive. Best fit is not applied.
    [[nodiscard]] TextMetrics measureText(std::string_view text, const TextStyle& style,
                                          float wrapWidth = 0.0f);
    /// The pixel size best fit picks for a box of `boxPixels` (style sizes in pixels).
    [[nodiscard]] int fitTextSize(std::string_view text, const TextStyle& style, Vec2 boxPixels);
    void setTextCacheCapacity(size_t entries);
    [[nodiscard]] size_t textCacheSize() const;
    /// Text textures are kept within the target's own pixel count, less what the last two frames
    /// drew; `releaseIdleText` lets go of those not drawn in the last `frames` frames, and
    /// `releaseTextTextures` of all of them (texts are set again when drawn).
    void releaseIdleText(int frames);
    void releaseTextTextures();
    [[nodiscard]] TextUsage textUsage() const;

    /// Counters since `beginFrame`.
    [[nodiscard]] const RenderStats& stats() const;

private:
    Renderer();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv
