/*
 * Draws sprites, text, shapes and particles through SDL2, into a window or an off-screen surface.
 * RenderTarget owns the SDL renderer and what it draws into; Renderer adds a texture store and a
 * text system bound to that same SDL renderer, so they must go before it. Draw methods map
 * coordinates from the current space to viewport pixels with one scale and offset, then copy a
 * texture or send a batch of triangles. A frame runs beginFrame, then beginCamera or beginScreen
 * to choose the space, the draw calls in painting order, and present.
 */
#include "platform/render/renderer.h"

#include "platform/assets/asset_source.h"
#include "platform/core/log.h"
#include "platform/render/particles.h"
#include "platform/render/text_system.h"
#include "platform/render/texture_store.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qv {
namespace {

// Clamps first, so a colour outside 0 to 1 saturates instead of wrapping in the byte. Rounding is
// to nearest: 0.5 gives 127.5 and so 128.
Uint8 toByte(float v) { return static_cast<Uint8>(std::lround(clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color toSdl(Color c) { return SDL_Color{toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}; }

std::string sdlError() { return SDL_GetError(); }

// Byte value of each of the 32 colour steps particles are drawn in.
constexpr std::array<Uint8, 32> kParticleLevels = [] {
    std::array<Uint8, 32> levels{};
    for (int i = 0; i < 32; ++i) {
        // i * 255 / 31 rounded to nearest, 15 being half the divisor: level 1 is 270 / 31 = 8,
        // level 16 is 4095 / 31 = 132. Levels 0 and 31 are exactly 0 and 255, so fully clear and
        // fully opaque survive the stepping.
        levels[static_cast<size_t>(i)] = static_cast<Uint8>((i * 255 + 15) / 31);
    }
    return levels;
}();

// Enough segments that the polygon strays from the true circle by at most a quarter pixel.
int circleSegments(float radiusPixels) {
    if (radiusPixels <= 0.25f) {
        return 8;
    }
    // A chord spanning twice this angle bows r * (1 - cos(step)) from the circle, so step is the
    // half-angle where that is 0.25. At radius 10, acos(0.975) is about 0.224, and pi / 0.224
    // rounds up to 15 segments.
    const float step = std::acos(1.0f - 0.25f / std::max(radiusPixels, 0.25f));
    // The 1e-3 floor keeps the division finite when a huge radius makes the angle vanish. The cap
    // bounds the vertex count and decides it past a radius of about 3300 pixels.
    return std::clamp(static_cast<int>(std::ceil(kPi / std::max(step, 1e-3f))), 8, 256);
}

void ensureImageCodecs() {
    // SDL_image's init does not stack; one call for the process is its advice.
    static const bool once = [] {
        IMG_Init(IMG_INIT_PNG);
        return true;
    }();
    (void)once;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RenderTarget

Result<std::unique_ptr<RenderTarget>> RenderTarget::create(const RenderTargetOptions& options) {
    if (options.size.w <= 0 || options.size.h <= 0) {
        return makeError("RENDER: [target] size must be positive, got " + std::to_string(options.size.w) +
                         "x" + std::to_string(options.size.h));
    }
    // From here on t owns what has been made so far: an early error return destroys it, and the
    // destructor releases just the members that were set.
    std::unique_ptr<RenderTarget> t(new RenderTarget());
    t->m_kind = options.kind;
    // The hint is read when video starts, so it has to be set before SDL_InitSubSystem. It is left
    // alone when video already runs or the environment names a driver.
    if (options.kind == TargetKind::Offscreen && SDL_WasInit(SDL_INIT_VIDEO) == 0 &&
        SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        // Headless: never reach for a display that may not exist.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return makeError("RENDER: [target] video could not start: " + sdlError());
    }
    // Set only after success, so that the destructor's SDL_QuitSubSystem pairs with a start that
    // happened. SDL counts these, and an extra one could stop video under another target.
    t->m_videoInit = true;
    ensureImageCodecs();

    if (options.kind == TargetKind::Offscreen) {
        t->m_surface =
            SDL_CreateRGBSurfaceWithFormat(0, options.size.w, options.size.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (t->m_surface == nullptr) {
            return makeError("RENDER: [target] off-screen surface could not be made: " + sdlError());
        }
        // The software renderer draws straight into m_surface but does not own it, so the
        // destructor frees the two separately.
        t->m_renderer = SDL_CreateSoftwareRenderer(t->m_surface);
        if (t->m_renderer == nullptr) {
            return makeError("RENDER: [target] software renderer could not be made: " + sdlError());
        }
    } else {
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (options.resizable) {
            flags |= SDL_WINDOW_RESIZABLE;
        }
        if (options.highDpi) {
            flags |= SDL_WINDOW_ALLOW_HIGHDPI;
        }
        t->m_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       options.size.w, options.size.h, flags);
        if (t->m_window == nullptr) {
            return makeError("RENDER: [target] window could not be opened: " + sdlError());
        }
        Uint32 rendererFlags = SDL_RENDERER_ACCELERATED;
        // Vsync is asked of the accelerated renderer only. The software fallback is created
        // without it, so present may not pace the loop there.
        if (options.vsync) {
            rendererFlags |= SDL_RENDERER_PRESENTVSYNC;
        }
        t->m_renderer = SDL_CreateRenderer(t->m_window, -1, rendererFlags);
        if (t->m_renderer == nullptr) {
            // No GPU driver (virtual machines, the dummy video driver): software still works.
            t->m_renderer = SDL_CreateRenderer(t->m_window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (t->m_renderer == nullptr) {
            return makeError("RENDER: [target] renderer could not be made: " + sdlError());
        }
    }
    // Untextured fills and triangles mix by alpha through this mode. beginCamera switches it off
    // for one fill and has to put it back.
    SDL_SetRenderDrawBlendMode(t->m_renderer, SDL_BLENDMODE_BLEND);
    return t;
}

// The renderer goes first because it draws into the window or surface, and video stops last, once
// nothing here uses it. The null checks let this run on a target whose creation stopped halfway.
RenderTarget::~RenderTarget() {
    if (m_renderer != nullptr) {
        SDL_DestroyRenderer(m_renderer);
    }
    if (m_window != nullptr) {
        SDL_DestroyWindow(m_window);
    }
    if (m_surface != nullptr) {
        SDL_FreeSurface(m_surface);
    }
    if (m_videoInit) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// Size in real pixels of what the renderer draws into. On a high-DPI window it can exceed
// windowSize: a 400 x 300 window at double density has 800 x 600 pixels. Off-screen the two are
// the same.
PixelSize RenderTarget::pixelSize() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(m_renderer, &w, &h);
    return PixelSize{w, h};
}

PixelSize RenderTarget::windowSize() const {
    if (m_window == nullptr) {
        return pixelSize();
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    return PixelSize{w, h};
}

void RenderTarget::clear(Color color) {
    const SDL_Color c = toSdl(color);
    SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a);
    SDL_RenderClear(m_renderer);
}

void RenderTarget::present() { SDL_RenderPresent(m_renderer); }

// SDL applies this factor after Renderer has mapped its points, so toPixels, pixelsPerUnit and
// pixelSize do not reflect it.
void RenderTarget::setDrawScale(float scale) { SDL_RenderSetScale(m_renderer, scale, scale); }

// Reads the whole target back as RGBA, whichever camera is current. Although const, it changes
// SDL's viewport for the read, and it restores viewport and clip before looking at the result, so
// a failed read leaves them as they were.
Result<Image> RenderTarget::readPixels() const {
    SDL_Rect viewport;
    SDL_Rect clip;
    SDL_RenderGetViewport(m_renderer, &viewport);
    SDL_RenderGetClipRect(m_renderer, &clip);
    // With clipping off SDL reports an empty clip rectangle, and setting that back would clip
    // everything away, so the on/off state is kept separately.
    const bool clipped = SDL_RenderIsClipEnabled(m_renderer) == SDL_TRUE;
    // A read without a rectangle covers the current viewport, so a camera's smaller one is lifted
    // first.
    SDL_RenderSetViewport(m_renderer, nullptr);

    Image image;
    const PixelSize size = pixelSize();
    image.width = size.w;
    image.height = size.h;
    image.pixels.resize(static_cast<size_t>(size.w) * static_cast<size_t>(size.h));
    // RGBA32 means bytes in memory in the order R, G, B, A whatever the machine's byte order, and
    // Pixel must match that at four bytes. The pitch is one tightly packed row: 400 bytes for a
    // width of 100.
    const int rc = SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.pixels.data(),
                                        size.w * static_cast<int>(sizeof(Pixel)));
    SDL_RenderSetViewport(m_renderer, &viewport);
    SDL_RenderSetClipRect(m_renderer, clipped ? &clip : nullptr);
    if (rc != 0) {
        return makeError("RENDER: [target] pixels could not be read: " + sdlError());
    }
    return image;
}

Status RenderTarget::saveScreenshot(const std::string& path) const {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        // An error here is not returned by itself: if the folder cannot be used, writing the PNG
        // fails and reports it.
        std::filesystem::create_directories(parent, ec);
    }
    if (m_surface != nullptr) {
        // The off-screen picture is the surface itself once queued drawing has run.
        SDL_RenderFlush(m_renderer);
        if (IMG_SavePNG(m_surface, path.c_str()) != 0) {
            return makeError("RENDER: [" + path + "] screenshot could not be written: " + IMG_GetError());
        }
        return Ok{};
    }
    Result<Image> image = readPixels();
    if (!image) {
        return makeError(image.error());
    }
    // The surface borrows the image's pixels without copying them, so image must outlive it.
    // SDL_FreeSurface leaves that memory to image.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        image->pixels.data(), image->width, image->height, 32, image->width * static_cast<int>(sizeof(Pixel)),
        SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        return makeError("RENDER: [" + path + "] screenshot could not be made: " + sdlError());
    }
    const int rc = IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    if (rc != 0) {
        return makeError("RENDER: [" + path + "] screenshot could not be written: " + IMG_GetError());
    }
    return Ok{};
}

// ---------------------------------------------------------------------------------------------
// Renderer

namespace {
uint64_t nextRendererInstanceId() {
    // Counts up from 1, so ids stay distinct within the process even when a new renderer lands at
    // a freed one's address.
    static uint64_t next = 0;
    return ++next;
}
} // namespace

// State behind Renderer: the owned target and caches, the current mapping, and one vertex batch.
// The draw methods rely on space, viewport and the scale and offset agreeing, so code that changes
// one of these has to change the others with it.
struct Renderer::Impl {
    std::unique_ptr<RenderTarget> target;
    SDL_Renderer* sdl = nullptr;
    // Folders of the renderer's own (tests, tools); empty: the installed asset source.
    std::vector<std::string> roots;
    std::unique_ptr<TextureStore> textures;
    std::unique_ptr<TextSystem> text;

    DrawSpace space = DrawSpace::Screen;
    CameraView camera;
    PixelViewport viewport;
    // Set when the current viewport has no area. The draw methods test it and return before
    // sending anything to SDL.
    bool viewportEmpty = false;
    // The current space to viewport-relative pixels: p' = o + p * s.
    float sx = 1.0f;
    // Negative in world space, where y runs up while pixels run down, so sizes are worked out from
    // its absolute value.
    float sy = 1.0f;
    float ox = 0.0f;
    float oy = 0.0f;

    RenderStats stats;
    uint64_t instanceId = nextRendererInstanceId();
    // Batch buffers in viewport pixels. They are cleared but not freed between draws, so their
    // memory is reused.
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;

    [[nodiscard]] Vec2 map(Vec2 p) const { return Vec2{ox + p.x * sx, oy + p.y * sy}; }
    [[nodiscard]] float unitScale() const { return std::abs(sx); }

    // Units become target pixels with the origin at the top left. Viewport and clip are both
    // lifted because beginCamera sets both. The camera field is not reset, so camera() goes on
    // returning the last view given.
    void setScreenSpace() {
        const PixelSize size = target->pixelSize();
        SDL_RenderSetViewport(sdl, nullptr);
        SDL_RenderSetClipRect(sdl, nullptr);
        space = DrawSpace::Screen;
        viewport = PixelViewport{0, 0, size.w, size.h};
        viewportEmpty = size.w <= 0 || size.h <= 0;
        sx = sy = 1.0f;
        ox = oy = 0.0f;
    }

    void setDrawColor(Color c) {
        const SDL_Color s = toSdl(c);
        SDL_SetRenderDrawColor(sdl, s.r, s.g, s.b, s.a);
    }

    void beginGeometry() {
        verts.clear();
        indices.clear();
    }

    void pushVertex(Vec2 p, SDL_Color c, float u = 0.0f, float v = 0.0f) {
        verts.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, c, SDL_FPoint{u, v}});
    }

    // Two triangles over the last four vertices pushed, in order around the quad.
    void pushQuadIndices() {
        // Needs at least four vertices. With eight pushed, b is 4 and the triangles are 4, 5, 6
        // and 4, 6, 7.
        const int b = static_cast<int>(verts.size()) - 4;
        indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }

    // Adds a line between two mapped points as a quad with half the width on either side, at least
    // one pixel thick in all.
    void pushLineQuad(Vec2 a, Vec2 b, float width, SDL_Color c) {
        const Vec2 d = b - a;
        const float len = d.length();
        const float half = std::max(width, 1.0f) * 0.5f;
        // Too short to have a usable direction. A square of the line's width stands for it, so a
        // zero-length line shows as a dot and the division by len is avoided.
        if (len < 1e-4f) {
            pushVertex(a + Vec2{-half, -half}, c);
            pushVertex(a + Vec2{half, -half}, c);
            pushVertex(a + Vec2{half, half}, c);
            pushVertex(a + Vec2{-half, half}, c);
        } else {
            // d turned a quarter and scaled to half the width. From (0, 0) to (10, 0) at width 4,
            // n is (0, 2) and the corners are (0, 2), (10, 2), (10, -2) and (0, -2).
            const Vec2 n = Vec2{-d.y, d.x} * (half / len);
            pushVertex(a + n, c);
            pushVertex(b + n, c);
            pushVertex(b - n, c);
            pushVertex(a - n, c);
        }
        pushQuadIndices();
    }

    // `srcRect` of `raster` over the upright `dst` (viewport pixels) as one axis-aligned copy, tinted:
    // on the software renderer from a ready-made copy at the whole-pixel size once one is made.
    void copyUpright(const TextureRaster& raster, const SDL_Rect& srcRect, const SDL_FRect& dst,
                     SDL_Color tint) {
        const uint32_t rgba =
            (uint32_t{tint.r} << 24) | (uint32_t{tint.g} << 16) | (uint32_t{tint.b} << 8) | tint.a;
        // Whole pixels as SDL's software renderer truncates them, so a copy lands where a scaled
        // draw would.
        const int iw = static_cast<int>(dst.w);
        const int ih = static_cast<int>(dst.h);
        if (SDL_Texture* copy = textures->softwareCopy(raster, srcRect, iw, ih, rgba)) {
            // Colour and alpha mods stick to a texture between draws. The copy was requested with
            // the tint in its key, so the mods are made neutral; setting the tint here would apply
            // it twice.
            SDL_SetTextureColorMod(copy, 255, 255, 255);
            SDL_SetTextureAlphaMod(copy, 255);
            const SDL_FRect exact{dst.x, dst.y, static_cast<float>(iw), static_cast<float>(ih)};
            SDL_RenderCopyF(sdl, copy, nullptr, &exact);
            return;
        }
        // With no copy to use, SDL scales and tints the raster itself. The mods are set again for
        // this draw because other sprites may have left their own tint on the same raster.
        SDL_SetTextureColorMod(raster.texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(raster.texture, tint.a);
        SDL_RenderCopyF(sdl, raster.texture, &srcRect, &dst);
    }

    // Sends the batch but does not empty it, so a caller that goes on batching must call
    // beginGeometry. With no indices the vertices are taken in threes, in order. A null texture
    // draws plain vertex colours.
    void flushGeometry(SDL_Texture* texture) {
        if (verts.empty()) {
            return;
        }
        SDL_RenderGeometry(sdl, texture, verts.data(), static_cast<int>(verts.size()),
                           indices.empty() ? nullptr : indices.data(), static_cast<int>(indices.size()));
        ++stats.geometryCalls;
    }
};

Renderer::Renderer() : m_impl(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    // Textures belong to the SDL renderer: free them before the target goes.
    m_impl->text.reset();
    m_impl->textures.reset();
    m_impl->target.reset();
}

Result<std::unique_ptr<Renderer>> Renderer::create(const RenderTargetOptions& options) {
    Result<std::unique_ptr<RenderTarget>> target = RenderTarget::create(options);
    if (!target) {
        return makeError(target.error());
    }
    std::unique_ptr<Renderer> r(new Renderer());
    Impl& m = *r->m_impl;
    m.target = std::move(target.value());
    m.sdl = m.target->sdlRenderer();
    m.textures = std::make_unique<TextureStore>(m.sdl);
    m.text = std::make_unique<TextSystem>(m.sdl);
    const PixelSize size = m.target->pixelSize();
    // The text budget is one target's worth of pixels, 518,400 at 540 x 960. The floor of one
    // keeps the product above zero if a dimension is reported as 0.
    m.text->setTexturePixelBudget(static_cast<size_t>(std::max(size.w, 1)) *
                                  static_cast<size_t>(std::max(size.h, 1)));
    m.setScreenSpace();
    return r;
}

RenderTarget& Renderer::target() { return *m_impl->target; }
uint64_t Renderer::instanceId() const { return m_impl->instanceId; }
PixelSize Renderer::pixelSize() const { return m_impl->target->pixelSize(); }

// Starts the counters afresh and passes the new frame on to both caches, then returns to screen
// space. It clears no pixels: that is left to clear or to a camera with its own background.
void Renderer::beginFrame() {
    m_impl->stats = RenderStats{};
    m_impl->textures->beginFrame();
    m_impl->text->beginFrame();
    m_impl->setScreenSpace();
}

void Renderer::clear(Color color) { m_impl->target->clear(color); }

// Makes world coordinates current. With a 540 x 960 viewport at 100 pixels per unit and the camera
// at (2, 3), ox is 270 - 200 = 70 and oy is 480 + 300 = 780. World (2, 3) then lands on (270,
// 480), the viewport's centre, and (3, 4) on (370, 380), to the right of it and higher up.
void Renderer::beginCamera(const CameraView& view) {
    Impl& m = *m_impl;
    const PixelSize size = m.target->pixelSize();
    m.space = DrawSpace::World;
    m.camera = view;
    m.viewport = viewportPixels(view, size);
    m.viewportEmpty = m.viewport.w <= 0 || m.viewport.h <= 0;
    // SDL's viewport and the mapping stay as they were; the draw methods see viewportEmpty and
    // return before using them.
    if (m.viewportEmpty) {
        return;
    }
    const SDL_Rect vp{m.viewport.x, m.viewport.y, m.viewport.w, m.viewport.h};
    // SDL now measures drawing coordinates from the viewport's corner, which is why the clip
    // starts at 0, 0 and the offsets below leave out the viewport's position.
    SDL_RenderSetViewport(m.sdl, &vp);
    // Clip as well as the viewport: not every SDL backend clips drawing to the viewport alone.
    const SDL_Rect clip{0, 0, m.viewport.w, m.viewport.h};
    SDL_RenderSetClipRect(m.sdl, &clip);
    const float ppu = qv::pixelsPerUnit(view, size);
    m.sx = ppu;
    m.sy = -ppu;
    m.ox = static_cast<float>(m.viewport.w) * 0.5f - view.position.x * ppu;
    m.oy = static_cast<float>(m.viewport.h) * 0.5f + view.position.y * ppu;
    if (view.clear) {
        // Replace, not blend: a translucent background must not show the previous frame.
        SDL_SetRenderDrawBlendMode(m.sdl, SDL_BLENDMODE_NONE);
        m.setDrawColor(view.background);
        // Without a rectangle this fills the viewport only. RenderTarget::clear ignores the
        // viewport and would also wipe what other cameras drew.
        SDL_RenderFillRect(m.sdl, nullptr);
        SDL_SetRenderDrawBlendMode(m.sdl, SDL_BLENDMODE_BLEND);
    }
}

void Renderer::beginScreen() { m_impl->setScreenSpace(); }

DrawSpace Renderer::space() const { return m_impl->space; }
const CameraView& Renderer::camera() const { return m_impl->camera; }

// The result is in target pixels: map gives viewport-relative ones and the viewport's corner is
// added. In screen space the offsets are zero and the point comes back unchanged.
Vec2 Renderer::toPixels(Vec2 point) const {
    const Vec2 p = m_impl->map(point);
    return Vec2{p.x + static_cast<float>(m_impl->viewport.x), p.y + static_cast<float>(m_impl->viewport.y)};
}

// Inverse of toPixels: takes off the viewport's corner, then undoes offset and scale. At 100
// pixels per unit with ox 70 and oy 780, local pixel (370, 380) gives world (3, 4), since (380 -
// 780) / -100 is 4.
Vec2 Renderer::fromPixels(Vec2 pixel) const {
    const Impl& m = *m_impl;
    const Vec2 local{pixel.x - static_cast<float>(m.viewport.x), pixel.y - static_cast<float>(m.viewport.y)};
    return Vec2{(local.x - m.ox) / m.sx, (local.y - m.oy) / m.sy};
}

float Renderer::pixelsPerUnit() const { return m_impl->unitScale(); }

void Renderer::present() { m_impl->target->present(); }
Result<Image> Renderer::readPixels() const { return m_impl->target->readPixels(); }
Status Renderer::saveScreenshot(const std::string& path) const {
    return m_impl->target->saveScreenshot(path);
}

// Textures and text get the same source, so both look names up in the same folders. An empty list
// passes null, which puts them back on the installed source.
void Renderer::setAssetRoots(std::vector<std::string> roots) {
    m_impl->roots = std::move(roots);
    std::shared_ptr<const AssetSource> source;
    if (!m_impl->roots.empty()) {
        source = std::make_shared<FolderAssetSource>(
            std::vector<std::filesystem::path>(m_impl->roots.begin(), m_impl->roots.end()));
    }
    m_impl->textures->setSource(source);
    m_impl->text->setSource(source);
}

std::vector<std::string> Renderer::assetRoots() const {
    if (!m_impl->roots.empty()) {
        return m_impl->roots;
    }
    return {assetsRoot().string(), generatedAssetsRoot().string()};
}
TextureHandle Renderer::loadTexture(std::string_view name) { return m_impl->textures->load(name); }
TextureInfo Renderer::textureInfo(TextureHandle texture) const { return m_impl->textures->info(texture); }
PixelSize Renderer::textureSize(TextureHandle texture) const { return m_impl->textures->size(texture); }
bool Renderer::isTextureMissing(TextureHandle texture) const { return m_impl->textures->isMissing(texture); }
TextureHandle Renderer::whiteTexture() const { return m_impl->textures->white(); }
TextureHandle Renderer::dotTexture() const { return m_impl->textures->dot(); }
TextureHandle Renderer::checkerTexture() const { return m_impl->textures->checker(); }
void Renderer::releaseTextureRasters() { m_impl->textures->releaseRasters(); }
void Renderer::releaseIdleTextureRasters(int frames) {
    // The floor of one comes before the cast, because a negative count would turn into a huge
    // unsigned number of frames.
    m_impl->textures->releaseIdleRasters(static_cast<uint64_t>(std::max(frames, 1)));
}
TextureUsage Renderer::textureUsage() const { return m_impl->textures->usage(); }

// An empty dir turns the raster cache off. A budget of 0 asks for one derived from the target's
// size; another value is passed on as given.
void Renderer::setRasterCacheDir(const std::filesystem::path& dir, uint64_t byteBudget) {
    if (dir.empty()) {
        m_impl->textures->setRasterCache(nullptr);
        return;
    }
    if (byteBudget == 0) {
        // The shipped screens' rasters take about seven and a half screens of the target's pixels
        // (15 MB at 540 x 960 for the five puzzle levels with their menus): eight screens, within
        // bounds, keep them all without one raster pushing out another.
        const PixelSize size = m_impl->target->pixelSize();
        // Four bytes a pixel for eight screens: at 540 x 960 that is 32 * 518,400 = 16,588,800
        // bytes. Starting from a uint64_t keeps the product in 64 bits.
        const uint64_t screens = uint64_t{8} * 4u * static_cast<uint64_t>(std::max(size.w, 0)) *
                                 static_cast<uint64_t>(std::max(size.h, 0));
        byteBudget = std::clamp(screens, RasterCache::kMinByteBudget, RasterCache::kMaxByteBudget);
    }
    m_impl->textures->setRasterCache(RasterCache::open(dir, byteBudget));
}

void Renderer::finishRasterCacheWrites() {
    if (RasterCache* cache = m_impl->textures->rasterCache()) {
        cache->flush();
    }
}

// Draws one sprite about its pivot, given as fractions of the quad from its lower left. It works
// out the size in pixels, drops what lies outside the view, asks for a raster with enough detail,
// and picks a route: a plain copy when upright, a pre-turned copy for quarter turns and mirrors, a
// rotated copy for other angles, or triangles when the texture scrolls.
void Renderer::drawSprite(const SpriteDraw& sprite) {
    Impl& m = *m_impl;
    // Counted before the tests below, so culled and skipped sprites are included.
    ++m.stats.sprites;
    if (m.viewportEmpty) {
        return;
    }
    bool flipX = sprite.flipX;
    bool flipY = sprite.flipY;
    Vec2 size = sprite.size;
    // A negative size mirrors the quad about its pivot: the picture flips and the pivot moves to
    // the other side, so the quad extends the other way from the same point.
    Vec2 pivot = sprite.pivot;
    // A width of -40 with pivot 0.25 covers 10 down to -30 about the point. Width 40 with pivot
    // 0.75 covers -30 to 10, the same ground, and flipX mirrors the picture.
    if (size.x < 0.0f) {
        size.x = -size.x;
        flipX = !flipX;
        pivot.x = 1.0f - pivot.x;
    }
    if (size.y < 0.0f) {
        size.y = -size.y;
        flipY = !flipY;
        pivot.y = 1.0f - pivot.y;
    }
    const float w = size.x * std::abs(m.sx);
    const float h = size.y * std::abs(m.sy);
    // Written as a negated test so that NaN is refused along with zero.
    if (!(w > 0.0f) || !(h > 0.0f)) {
        return;
    }
    const Vec2 p = m.map(sprite.position);

    // Skip what lies wholly outside the viewport; the bound holds at any rotation.
    const float reachX = std::max(pivot.x, 1.0f - pivot.x) * w;
    const float reachY = std::max(pivot.y, 1.0f - pivot.y) * h;
    // Distance from the pivot to the farthest corner: a 30 x 40 quad with a central pivot gives 15
    // and 20, so 25. No rotation carries a corner beyond it.
    const float reach = sprite.rotation == 0.0f ? 0.0f : std::sqrt(reachX * reachX + reachY * reachY);
    const float left = sprite.rotation == 0.0f ? p.x - pivot.x * w : p.x - reach;
    const float right = sprite.rotation == 0.0f ? p.x + (1.0f - pivot.x) * w : p.x + reach;
    const float top = sprite.rotation == 0.0f ? p.y - (1.0f - pivot.y) * h : p.y - reach;
    const float bottom = sprite.rotation == 0.0f ? p.y + pivot.y * h : p.y + reach;
    if (right < 0.0f || bottom < 0.0f || left > static_cast<float>(m.viewport.w) ||
        top > static_cast<float>(m.viewport.h)) {
        ++m.stats.spritesCulled;
        return;
    }

    const bool missing = m.textures->isMissing(sprite.texture);
    const PixelSize picture = m.textures->size(sprite.texture);
    Rect src{0.0f, 0.0f, static_cast<float>(picture.w), static_cast<float>(picture.h)};
    // A missing texture ignores the source rectangle, which was measured on another picture, and
    // shows the whole of what the store gives instead.
    if (sprite.source && !missing) {
        src = *sprite.source;
    }
    if (!(src.w > 0.0f) || !(src.h > 0.0f)) {
        return;
    }
    // Raster pixels needed per picture pixel, taken from the more demanding axis so that neither
    // is short of detail: a 64 x 64 source shown at 128 x 96 needs 2, not 1.5.
    const float needed = std::max(w / src.w, h / src.h);
    const TextureRaster& raster = m.textures->raster(sprite.texture, needed);
    // The scale the raster really has is used for the source rectangle, not the one asked for;
    // nothing here assumes that the two agree.
    const float k = missing ? 1.0f : raster.scale;
    // Raster pixels: scaled from the picture's own pixels and kept inside the raster.
    const float rx0 = clamp(src.x * k, 0.0f, static_cast<float>(raster.w));
    const float ry0 = clamp(src.y * k, 0.0f, static_cast<float>(raster.h));
    const float rx1 = clamp((src.x + src.w) * k, 0.0f, static_cast<float>(raster.w));
    const float ry1 = clamp((src.y + src.h) * k, 0.0f, static_cast<float>(raster.h));
    if (rx1 <= rx0 || ry1 <= ry0) {
        return;
    }
    const SDL_Color tint = toSdl(sprite.color);
    // An alpha below about 0.002 rounds to byte 0 and would leave no mark.
    if (tint.a == 0) {
        return;
    }

    // Keeps just the fraction, since a scrolled texture repeats: -0.25 becomes 0.75, while a whole
    // offset such as 2 becomes 0 and takes the copy routes below.
    const float ou = sprite.uvOffset.x - std::floor(sprite.uvOffset.x);
    const float ov = sprite.uvOffset.y - std::floor(sprite.uvOffset.y);
    if (ou == 0.0f && ov == 0.0f) {
        const SDL_Rect srcRect{static_cast<int>(std::lround(rx0)), static_cast<int>(std::lround(ry0)),
                               std::max(1, static_cast<int>(std::lround(rx1 - rx0))),
                               std::max(1, static_cast<int>(std::lround(ry1 - ry0)))};
        const SDL_FRect dst{p.x - pivot.x * w, p.y - (1.0f - pivot.y) * h, w, h};
        const uint32_t rgba =
            (uint32_t{tint.r} << 24) | (uint32_t{tint.g} << 16) | (uint32_t{tint.b} << 8) | tint.a;
        const bool upright = sprite.rotation == 0.0f && !flipX && !flipY;
        if (upright) {
            m.copyUpright(raster, srcRect, dst, tint);
            return;
        }
        // Whole quarter turns (a key turned by taps, at rest) and mirrors come from a ready-made
        // copy turned once, drawn upright: SDL's rotated copy makes and frees three surfaces
        // every call on the software renderer.
        const float quarters = sprite.rotation / 90.0f;
        // The bound keeps the cast to int in range for very large angles.
        if (quarters == std::floor(quarters) && std::abs(quarters) < 1e6f) {
            // C++ remainders keep the sign, hence the added 4: -90 degrees gives -1 and then 3,
            // the same as three turns counter-clockwise.
            const int turns = ((static_cast<int>(quarters) % 4) + 4) % 4;
            const int iw = static_cast<int>(w);
            const int ih = static_cast<int>(h);
            if (SDL_Texture* copy =
                    m.textures->softwareCopy(raster, srcRect, iw, ih, rgba, CopyTurn{turns, flipX, flipY})) {
                // The quad's extent about its pivot (y down), turned counter-clockwise as seen: where
                // SDL's rotated copy puts it, to within the pixel it rounds to.
                const float ax0 = -pivot.x * w;
                const float ax1 = (1.0f - pivot.x) * w;
                const float ay0 = -(1.0f - pivot.y) * h;
                const float ay1 = pivot.y * h;
                // Both tables are indexed by turns. For w 40, h 20 and pivot (0, 0) the extents
                // are ax0 0, ax1 40, ay0 -20 and ay1 0. One turn gives left -20 and top -40 with
                // the sides swapped to 20 x 40: the quad that reached right and up now reaches
                // left and up.
                const float lefts[4] = {ax0, ay0, -ax1, -ay1};
                const float tops[4] = {ay0, -ax1, -ay1, ax0};
                const bool odd = (turns & 1) != 0;
                const SDL_FRect turned{p.x + lefts[turns], p.y + tops[turns],
                                       static_cast<float>(odd ? ih : iw), static_cast<float>(odd ? iw : ih)};
                SDL_SetTextureColorMod(copy, 255, 255, 255);
                SDL_SetTextureAlphaMod(copy, 255);
                SDL_RenderCopyF(m.sdl, copy, nullptr, &turned);
                return;
            }
        }
        // For other angles, or when no turned copy came back, a tinted copy at the source's own
        // size is tried and SDL does the turning and scaling. That copy holds only the source
        // rectangle, so it is drawn whole with a null from; the raster itself needs srcRect.
        SDL_Texture* texture = m.textures->softwareCopy(raster, srcRect, srcRect.w, srcRect.h, rgba);
        const SDL_Rect* from = texture != nullptr ? nullptr : &srcRect;
        if (texture != nullptr) {
            SDL_SetTextureColorMod(texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(texture, 255);
        } else {
            texture = raster.texture;
            SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
            SDL_SetTextureAlphaMod(texture, tint.a);
        }
        // SDL wants the pivot measured from the top left of dst with y down, hence 1 - pivot.y.
        const SDL_FPoint centre{pivot.x * w, (1.0f - pivot.y) * h};
        const int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
        // SDL turns clockwise on a y-down target; ours is counter-clockwise as seen.
        SDL_RenderCopyExF(m.sdl, texture, from, &dst, -static_cast<double>(sprite.rotation), &centre,
                          static_cast<SDL_RendererFlip>(flip));
        return;
    }

    // Scrolling: the quad is cut where the wrapped texture coordinate jumps from 1 back to 0, and
    // each piece samples its own part of the source. s and t run over the quad as sampled (t up).
    const float c = std::cos(sprite.rotation * kDegToRad);
    const float sn = std::sin(sprite.rotation * kDegToRad);
    // Takes a point of the quad, s to the right and t up, to viewport pixels. Flips move the
    // position and leave the texture coordinates alone: with flipX, s = 0 lands on the right edge.
    // The offset from the pivot is turned counter-clockwise with y up, then y is subtracted
    // because pixels run down.
    auto corner = [&](float s, float t) {
        const float lx = flipX ? 1.0f - s : s;
        const float ly = flipY ? 1.0f - t : t;
        const float dx = (lx - pivot.x) * w;
        const float dy = (ly - pivot.y) * h;
        return Vec2{p.x + dx * c - dy * sn, p.y - (dx * sn + dy * c)};
    };
    // The geometry call takes texture coordinates as fractions of the whole raster, not as pixels.
    const float invW = 1.0f / static_cast<float>(raster.w);
    const float invH = 1.0f / static_cast<float>(raster.h);
    struct Span {
        float a0, a1; // along the quad
        float b0, b1; // wrapped coordinate sampled
    };
    // Returns how many pieces were written to out. An offset of 0.25 gives the first 0.75 of the
    // quad, sampling 0.25 to 1, and the last 0.25, sampling 0 to 0.25.
    auto spans = [](float offset, Span out[2]) {
        if (offset == 0.0f) {
            out[0] = Span{0.0f, 1.0f, 0.0f, 1.0f};
            return 1;
        }
        out[0] = Span{0.0f, 1.0f - offset, offset, 1.0f};
        out[1] = Span{1.0f - offset, 1.0f, 0.0f, offset};
        return 2;
    };
    Span us[2];
    Span vs[2];
    const int nu = spans(ou, us);
    const int nv = spans(ov, vs);
    // SDL's software renderer redraws two triangles that form an upright rectangle as a plain
    // copy of the texture rectangle between two corners' coordinates, which loses a quarter turn
    // or a mirror. Only an unturned, unmirrored piece may take that path; any other is drawn as
    // four triangles around its centre, which it never takes for a rectangle.
    const bool plain = sprite.rotation == 0.0f && !flipX && !flipY;
    m.beginGeometry();
    // Two pieces when one axis scrolls, four when both do.
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
            const Span& su = us[i];
            const Span& sv = vs[j];
            // Texture u runs right; texture v runs down the image while t runs up.
            const float u0 = (rx0 + su.b0 * (rx1 - rx0)) * invW;
            const float u1 = (rx0 + su.b1 * (rx1 - rx0)) * invW;
            // A wrapped coordinate of 0 is the bottom of the source, so it gives ry1; a coordinate
            // of 1 gives ry0, the top.
            const float v0 = (ry0 + (1.0f - sv.b0) * (ry1 - ry0)) * invH;
            const float v1 = (ry0 + (1.0f - sv.b1) * (ry1 - ry0)) * invH;
            m.pushVertex(corner(su.a0, sv.a0), tint, u0, v0);
            m.pushVertex(corner(su.a1, sv.a0), tint, u1, v0);
            m.pushVertex(corner(su.a1, sv.a1), tint, u1, v1);
            m.pushVertex(corner(su.a0, sv.a1), tint, u0, v1);
            if (plain) {
                m.pushQuadIndices();
                continue;
            }
            const int b = static_cast<int>(m.verts.size()) - 4;
            // Position and texture coordinates are both averages of opposite corners, so the
            // picture is the same as with two triangles. b was taken before this push and still
            // names the piece's first corner.
            m.pushVertex(corner((su.a0 + su.a1) * 0.5f, (sv.a0 + sv.a1) * 0.5f), tint, (u0 + u1) * 0.5f,
                         (v0 + v1) * 0.5f);
            const int centre = b + 4;
            m.indices.insert(m.indices.end(), {centre, b, b + 1, centre, b + 1, b + 2, centre, b + 2, b + 3,
                                               centre, b + 3, b});
        }
    }
    // The tint travels in the vertices here, and a colour left on the texture by an earlier draw
    // would multiply in as well.
    SDL_SetTextureColorMod(raster.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(raster.texture, 255);
    m.flushGeometry(raster.texture);
}

// Draws part of a texture over a rectangle with no pivot, turn or mirror. Unlike drawSprite it
// asks for the raster at scale 1 whatever the drawn size and lets the copy stretch it.
void Renderer::drawStretched(TextureHandle texture, const Rect& source, const Rect& rect, Color color) {
    Impl& m = *m_impl;
    ++m.stats.sprites;
    if (m.viewportEmpty) {
        return;
    }
    const Vec2 a = m.map(Vec2{rect.x, rect.y});
    const Vec2 b = m.map(Vec2{rect.x + rect.w, rect.y + rect.h});
    // Taking the smaller corner and absolute sizes serves both spaces: in world space y is
    // flipped, so the corner at rect.y + rect.h is the upper one on the target.
    const SDL_FRect dst{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    if (!(dst.w > 0.0f) || !(dst.h > 0.0f) || dst.x + dst.w < 0.0f || dst.y + dst.h < 0.0f ||
        dst.x > static_cast<float>(m.viewport.w) || dst.y > static_cast<float>(m.viewport.h)) {
        return;
    }
    const SDL_Color tint = toSdl(color);
    if (tint.a == 0) {
        return;
    }
    const bool missing = m.textures->isMissing(texture);
    const TextureRaster& raster = m.textures->raster(texture, 1.0f);
    const float k = missing ? 1.0f : raster.scale;
    const Rect src = missing ? Rect{0.0f, 0.0f, static_cast<float>(raster.w), static_cast<float>(raster.h)}
                             : Rect{source.x * k, source.y * k, source.w * k, source.h * k};
    const float rx0 = clamp(src.x, 0.0f, static_cast<float>(raster.w));
    const float ry0 = clamp(src.y, 0.0f, static_cast<float>(raster.h));
    const float rx1 = clamp(src.x + src.w, 0.0f, static_cast<float>(raster.w));
    const float ry1 = clamp(src.y + src.h, 0.0f, static_cast<float>(raster.h));
    if (rx1 <= rx0 || ry1 <= ry0) {
        return;
    }
    const SDL_Rect srcRect{static_cast<int>(std::lround(rx0)), static_cast<int>(std::lround(ry0)),
                           std::max(1, static_cast<int>(std::lround(rx1 - rx0))),
                           std::max(1, static_cast<int>(std::lround(ry1 - ry0)))};
    m.copyUpright(raster, srcRect, dst, tint);
}

void Renderer::fillRect(const Rect& rect, Color color) {
    Impl& m = *m_impl;
    ++m.stats.shapes;
    if (m.viewportEmpty) {
        return;
    }
    const Vec2 a = m.map(Vec2{rect.x, rect.y});
    const Vec2 b = m.map(Vec2{rect.x + rect.w, rect.y + rect.h});
    const SDL_FRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    m.setDrawColor(color);
    SDL_RenderFillRectF(m.sdl, &r);
}

// The outline is centred on the edges and its width is in pixels, so it does not grow with the
// camera's scale. drawPolyline does the counting and the viewport test.
void Renderer::drawRect(const Rect& rect, float widthPixels, Color color) {
    const Vec2 points[4] = {{rect.x, rect.y},
                            {rect.x + rect.w, rect.y},
                            {rect.x + rect.w, rect.y + rect.h},
                            {rect.x, rect.y + rect.h}};
    drawPolyline(points, true, widthPixels, color);
}

// Draws a fan of triangles around a centre vertex. The segment count follows the radius in pixels,
// so a circle that the camera enlarges gets more of them.
void Renderer::fillCircle(Vec2 centre, float radius, Color color) {
    Impl& m = *m_impl;
    ++m.stats.shapes;
    if (m.viewportEmpty || !(radius > 0.0f)) {
        return;
    }
    const Vec2 c = m.map(centre);
    const float r = radius * m.unitScale();
    const int n = circleSegments(r);
    const SDL_Color col = toSdl(color);
    m.beginGeometry();
    m.pushVertex(c, col);
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        m.pushVertex(Vec2{c.x + r * std::cos(a), c.y + r * std::sin(a)}, col);
    }
    for (int i = 0; i < n; ++i) {
        // Vertex 0 is the centre and the rim is 1 to n; the remainder closes the fan. With n = 8
        // the last triangle is 0, 8, 1.
        m.indices.insert(m.indices.end(), {0, 1 + i, 1 + (i + 1) % n});
    }
    m.flushGeometry(nullptr);
}

// Draws a ring of quads between two circles, centred on the radius: 10 pixels at width 4 runs from
// 8 to 12.
void Renderer::drawCircle(Vec2 centre, float radius, float widthPixels, Color color) {
    Impl& m = *m_impl;
    ++m.stats.shapes;
    if (m.viewportEmpty || !(radius > 0.0f)) {
        return;
    }
    const Vec2 c = m.map(centre);
    const float r = radius * m.unitScale();
    const float half = std::max(widthPixels, 1.0f) * 0.5f;
    // When half the line is wider than the radius the hole closes, instead of the inner edge
    // crossing to the far side of the centre.
    const float inner = std::max(r - half, 0.0f);
    const float outer = r + half;
    const int n = circleSegments(outer);
    const SDL_Color col = toSdl(color);
    m.beginGeometry();
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        const Vec2 d{std::cos(a), std::sin(a)};
        m.pushVertex(c + d * inner, col);
        m.pushVertex(c + d * outer, col);
    }
    for (int i = 0; i < n; ++i) {
        // Vertices come in pairs, inner at 2i and outer at 2i + 1. With n = 8 the last quad has a
        // = 14 and b = 0, giving triangles 14, 15, 1 and 14, 1, 0.
        const int a = 2 * i;
        const int b = 2 * ((i + 1) % n);
        m.indices.insert(m.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
    m.flushGeometry(nullptr);
}

// The fan starts at the first point, so the outline should be convex for the fill to match it.
// Five points give triangles 0 1 2, 0 2 3 and 0 3 4. Fewer than three draw nothing, though the
// call is still counted.
void Renderer::fillPolygon(std::span<const Vec2> points, Color color) {
    Impl& m = *m_impl;
    ++m.stats.shapes;
    if (m.viewportEmpty || points.size() < 3) {
        return;
    }
    const SDL_Color col = toSdl(color);
    m.beginGeometry();
    for (const Vec2& p : points) {
        m.pushVertex(m.map(p), col);
    }
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) {
        m.indices.insert(m.indices.end(), {0, i, i + 1});
    }
    m.flushGeometry(nullptr);
}

void Renderer::drawLine(Vec2 from, Vec2 to, float widthPixels, Color color) {
    Impl& m = *m_impl;
    ++m.stats.shapes;
    if (m.viewportEmpty) {
        return;
    }
    m.beginGeometry();
    m.pushLineQuad(m.map(from), m.map(to), widthPixels, toSdl(color));
    m.flushGeometry(nullptr);
}

// Each segment is a quad of its own, with no join shaped between neighbours, but they go out in
// one geometry call and count as one shape.
void Renderer::drawPolyline(std::span<const Vec2> points, bool closed, float widthPixels, Color color) {
    Impl& m = *m_impl;
    ++m.stats.shapes;
    if (m.viewportEmpty || points.size() < 2) {
        return;
    }
    const SDL_Color col = toSdl(color);
    m.beginGeometry();
    // Four points make four segments when closed, the last running from point 3 back to 0, and
    // three when open.
    const size_t segments = closed ? points.size() : points.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        m.pushLineQuad(m.map(points[i]), m.map(points[(i + 1) % points.size()]), widthPixels, col);
    }
    m.flushGeometry(nullptr);
}

void Renderer::drawTriangles(std::span<const Vertex> vertices, std::span<const int> indices,
                             TextureHandle texture) {
    Impl& m = *m_impl;
    ++m.stats.shapes;
    if (m.viewportEmpty || vertices.empty()) {
        return;
    }
    // Indices are checked before anything is batched, and one out of range drops the whole call.
    for (int i : indices) {
        if (i < 0 || static_cast<size_t>(i) >= vertices.size()) {
            return;
        }
    }
    m.beginGeometry();
    // Unindexed vertices are read in threes, so leftovers are cut: 7 becomes 6. With indices the
    // vertices all stay, since an index may refer to the last one.
    const size_t count = indices.empty() ? vertices.size() / 3 * 3 : vertices.size();
    for (size_t i = 0; i < count; ++i) {
        const Vertex& v = vertices[i];
        m.pushVertex(m.map(v.position), toSdl(v.color), v.uv.x, v.uv.y);
    }
    m.indices.assign(indices.begin(), indices.end() - static_cast<ptrdiff_t>(indices.size() % 3));
    SDL_Texture* tex = nullptr;
    if (texture.valid()) {
        const TextureRaster& raster = m.textures->raster(texture, 1.0f);
        tex = raster.texture;
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
    }
    m.flushGeometry(tex);
}

// Draws the particles in the order the emitter holds them, with the dot texture when no valid one
// is given. A particle is a ready-tinted copy where the store gives one and a quad in the batch
// otherwise, and the two can alternate within one call.
void Renderer::drawParticles(const ParticleEmitter& emitter, TextureHandle texture) {
    Impl& m = *m_impl;
    if (m.viewportEmpty || emitter.particleCount() == 0) {
        return;
    }
    const float scale = m.unitScale();
    const TextureHandle handle = texture.valid() ? texture : m.textures->dot();
    const PixelSize picture = m.textures->size(handle);
    // One raster serves the whole emitter, so it is sized for the largest particle the settings
    // describe: sizeMax 0.5, endSizeScale 2 and 100 pixels per unit make 100 pixels. An end scale
    // below 1 counts as 1, so shrinking particles still get detail for sizeMax.
    const float largest =
        emitter.settings().sizeMax * std::max(1.0f, emitter.settings().endSizeScale) * scale;
    const TextureRaster& raster =
        m.textures->raster(handle, largest / static_cast<float>(std::max(1, picture.w)));
    const SDL_Rect whole{0, 0, raster.w, raster.h};
    SDL_SetTextureColorMod(raster.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(raster.texture, 255);
    m.beginGeometry();
    for (const Particle& p : emitter.particles()) {
        const Vec2 c = m.map(p.position);
        const float size = emitter.sizeOf(p) * scale;
        const float half = size * 0.5f;
        if (!(half > 0.0f)) {
            continue;
        }
        // Colours in 32 steps a channel: invisible on a particle, and it lets the software
        // renderer reuse ready-tinted copies instead of modulating every particle every frame.
        const Color raw = emitter.colorOf(p);
        // The top five bits of the byte pick the level: 0.5 becomes 128, 128 >> 3 is 16, and level
        // 16 is 132.
        const SDL_Color col{kParticleLevels[toByte(raw.r) >> 3], kParticleLevels[toByte(raw.g) >> 3],
                            kParticleLevels[toByte(raw.b) >> 3], kParticleLevels[toByte(raw.a) >> 3]};
        const uint32_t rgba =
            (uint32_t{col.r} << 24) | (uint32_t{col.g} << 16) | (uint32_t{col.b} << 8) | col.a;
        const int px = static_cast<int>(size);
        if (SDL_Texture* copy = m.textures->softwareCopy(raster, whole, px, px, rgba)) {
            // Keep the drawing order: what was batched so far goes first.
            m.flushGeometry(raster.texture);
            // flushGeometry leaves the batch filled, so without this the particles just sent would
            // be drawn again.
            m.beginGeometry();
            SDL_SetTextureColorMod(copy, 255, 255, 255);
            SDL_SetTextureAlphaMod(copy, 255);
            const SDL_FRect dst{c.x - half, c.y - half, static_cast<float>(px), static_cast<float>(px)};
            SDL_RenderCopyF(m.sdl, copy, nullptr, &dst);
            continue;
        }
        m.pushVertex(Vec2{c.x - half, c.y - half}, col, 0.0f, 0.0f);
        m.pushVertex(Vec2{c.x + half, c.y - half}, col, 1.0f, 0.0f);
        m.pushVertex(Vec2{c.x + half, c.y + half}, col, 1.0f, 1.0f);
        m.pushVertex(Vec2{c.x - half, c.y + half}, col, 0.0f, 1.0f);
        m.pushQuadIndices();
    }
    // Adds the emitter's full count, including particles skipped for having no size. An empty
    // viewport returns earlier and adds none.
    m.stats.particles += emitter.particleCount();
    m.flushGeometry(raster.texture);
}

// Lays the text out in pixels for the mapped box and draws the block's texture. The returned
// metrics are in target pixels too, not in units of the current space.
TextMetrics Renderer::drawText(std::string_view text, const TextStyle& style, const Rect& box,
                               float rotation) {
    Impl& m = *m_impl;
    ++m.stats.texts;
    if (m.viewportEmpty || text.empty()) {
        return TextMetrics{};
    }
    const float scale = m.unitScale();
    // Text is laid out at the size it appears on the target: size 0.5 at 100 pixels per unit
    // becomes 50 pixels. The caller's style is left untouched.
    TextStyle px = style;
    px.size *= scale;
    px.minSize *= scale;
    px.maxSize *= scale;
    const Vec2 a = m.map(Vec2{box.x, box.y});
    const Vec2 b = m.map(Vec2{box.x + box.w, box.y + box.h});
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float boxW = std::abs(b.x - a.x);
    const float boxH = std::abs(b.y - a.y);

    bool hit = false;
    TextSystem::Block* block = m.text->block(TextRequest{text, &px, boxW, boxH}, true, &hit);
    ++(hit ? m.stats.textCacheHits : m.stats.textCacheMisses);
    if (block == nullptr) {
        return TextMetrics{};
    }
    const TextLayout& layout = block->layout;
    const TextMetrics metrics{static_cast<float>(layout.width), static_cast<float>(layout.height),
                              static_cast<int>(layout.lines.size()), layout.fontSize};
    if (block->texture == nullptr) {
        return metrics;
    }
    // The share of spare room that goes before the text. In a box 200 wide at left 10, centred
    // text 120 wide starts at 10 + 80 * 0.5 = 50. Text 240 wide has -40 to spare and hangs out
    // evenly on both sides.
    const float fx = style.hAlign == HAlign::Left ? 0.0f : (style.hAlign == HAlign::Center ? 0.5f : 1.0f);
    const float fy = style.vAlign == VAlign::Top ? 0.0f : (style.vAlign == VAlign::Middle ? 0.5f : 1.0f);
    // Whole pixels keep glyphs drawn 1:1 as sharp as they were rasterised.
    const float x = std::round(left + (boxW - static_cast<float>(layout.width)) * fx);
    const float y = std::round(top + (boxH - static_cast<float>(layout.height)) * fy);
    const SDL_FRect dst{x, y, static_cast<float>(layout.width), static_cast<float>(layout.height)};
    const SDL_Color tint = toSdl(style.color);
    // Only the alpha is applied at draw time, so the text's RGB has to come from the block's own
    // pixels.
    SDL_SetTextureColorMod(block->texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(block->texture, tint.a);
    if (rotation == 0.0f) {
        SDL_RenderCopyF(m.sdl, block->texture, nullptr, &dst);
    } else {
        // Text turns about the middle of its box, not of its own picture: left-aligned in a box
        // 200 wide, the point lies 100 pixels from the text's left edge even if the text ends
        // before it.
        const SDL_FPoint centre{left + boxW * 0.5f - x, top + boxH * 0.5f - y};
        SDL_RenderCopyExF(m.sdl, block->texture, nullptr, &dst, -static_cast<double>(rotation), &centre,
                          SDL_FLIP_NONE);
    }
    return metrics;
}

// Measures without drawing. Sizes and wrap width are taken as pixels, with no camera scale
// applied, and best fit is off because there is no box height to fit into.
TextMetrics Renderer::measureText(std::string_view text, const TextStyle& style, float wrapWidth) {
    TextStyle px = style;
    px.bestFit = false;
    TextSystem::Block* block = m_impl->text->block(TextRequest{text, &px, wrapWidth, 0.0f}, false);
    if (block == nullptr) {
        return TextMetrics{};
    }
    const TextLayout& l = block->layout;
    return TextMetrics{static_cast<float>(l.width), static_cast<float>(l.height),
                       static_cast<int>(l.lines.size()), l.fontSize};
}

// Returns the font size that best fit settles on for a box in pixels, or 0 when no block comes
// back. Best fit is switched on here whatever the style says.
int Renderer::fitTextSize(std::string_view text, const TextStyle& style, Vec2 boxPixels) {
    TextStyle px = style;
    px.bestFit = true;
    TextSystem::Block* block = m_impl->text->block(TextRequest{text, &px, boxPixels.x, boxPixels.y}, false);
    return block == nullptr ? 0 : block->layout.fontSize;
}

void Renderer::setTextCacheCapacity(size_t entries) { m_impl->text->setCapacity(entries); }
size_t Renderer::textCacheSize() const { return m_impl->text->size(); }
void Renderer::releaseIdleText(int frames) {
    m_impl->text->releaseIdleTextures(static_cast<uint64_t>(std::max(frames, 1)));
}
void Renderer::releaseTextTextures() { m_impl->text->releaseTextures(); }
TextUsage Renderer::textUsage() const { return m_impl->text->usage(); }
// The reference stays live: counts grow as drawing goes on and beginFrame resets them, so read a
// frame's numbers before the next one begins.
const RenderStats& Renderer::stats() const { return m_impl->stats; }

} // namespace qv
