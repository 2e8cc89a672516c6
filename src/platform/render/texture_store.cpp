#include "platform/render/texture_store.h"

#include "platform/assets/asset_source.h"
#include "platform/core/log.h"
#include "platform/render/svg_size.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

namespace qv {
namespace {

// SVG size buckets: a quarter of the picture's own size up to this many times it.
constexpr float kMinSvgBucket = 0.25f;
constexpr float kMaxSvgBucket = 16.0f;
constexpr int kCheckerSize = 64;
constexpr int kCheckerCell = 8;
constexpr int kDotSize = 64;
// Software copies: at most three screens of the target's pixels, 4 bytes each, within these bounds
// (4 MB to 16 MB: what a phone affords them), one copy at most half of it (a background that
// covers the screen has one), and at most so many entries; request counts are forgotten past a
// bound so that ever-changing sizes and tints (zooms, fades) cannot grow memory.
constexpr size_t kCopyScreens = 3;
constexpr size_t kMinCopyPixelBudget = size_t{1} << 20;
constexpr size_t kMaxCopyPixelBudget = size_t{4} << 20;
constexpr size_t kCopyEntryLimit = 2048;
// Slots remembering first requests for copies (direct-mapped by the copy's hash).
constexpr size_t kCopyRequestSlots = 4096;

bool hasExtension(std::string_view name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

bool endsWithIgnoreCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) {
        return false;
    }
    for (size_t i = 0; i < suffix.size(); ++i) {
        const char a = static_cast<char>(SDL_tolower(s[s.size() - suffix.size() + i]));
        if (a != suffix[i]) {
            return false;
        }
    }
    return true;
}

// `text` with control characters written as \xNN, so that a log line shows what is there.
std::string textureNameForLog(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out.size() > 200 ? out.substr(0, 200) + "..." : out;
}

// Sprite files are a few kilobytes to a few megabytes; anything larger is no sprite.
constexpr std::size_t kMaxSpriteFileBytes = std::size_t{64} << 20;

SDL_Surface* makeSurface(int w, int h) {
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
}

void putPixel(SDL_Surface* s, int x, int y, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    auto* row =
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch);
    row[x] = SDL_MapRGBA(s->format, r, g, b, a);
}

// Quarter octaves: a raster is at most 19% wider than drawn (41% more pixels), where whole
// octaves made it up to twice as wide (four times the pixels, and four times the time).
constexpr float kSvgBucketsPerOctave = 4.0f;

float bucketFor(float needed) {
    const float clamped = clamp(needed, kMinSvgBucket, kMaxSvgBucket);
    return std::exp2(std::ceil(std::log2(clamped) * kSvgBucketsPerOctave - 1e-3f) / kSvgBucketsPerOctave);
}

// `source` (32-bit pixels) mirrored, then turned counter-clockwise as seen, in a new surface of the
// same format. Every pixel moves whole, as in SDL's own rotated copy at quarter turns.
SDL_Surface* turnCopySurface(SDL_Surface* source, CopyTurn turn) {
    const int w = source->w;
    const int h = source->h;
    const bool odd = (turn.quarterTurns & 1) != 0;
    SDL_Surface* out =
        SDL_CreateRGBSurfaceWithFormat(0, odd ? h : w, odd ? w : h, 32, source->format->format);
    if (out == nullptr) {
        return nullptr;
    }
    SDL_LockSurface(source);
    SDL_LockSurface(out);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(source->pixels) +
                                                          static_cast<ptrdiff_t>(y) * source->pitch);
        const int my = turn.flipY ? h - 1 - y : y;
        for (int x = 0; x < w; ++x) {
            const int mx = turn.flipX ? w - 1 - x : x;
            // (mx, my) of the mirrored picture, y down; a counter-clockwise quarter turn takes the
            // top-right corner to the top-left.
            int tx = mx;
            int ty = my;
            switch (turn.quarterTurns & 3) {
            case 1:
                tx = my;
                ty = w - 1 - mx;
                break;
            case 2:
                tx = w - 1 - mx;
                ty = h - 1 - my;
                break;
            case 3:
                tx = h - 1 - my;
                ty = mx;
                break;
            default:
                break;
            }
            auto* target = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) +
                                                     static_cast<ptrdiff_t>(ty) * out->pitch);
            target[tx] = row[x];
        }
    }
    SDL_UnlockSurface(out);
    SDL_UnlockSurface(source);
    return out;
}

} // namespace

std::vector<unsigned char> TextureStore::readSprite(const std::string& path) const {
    auto bytes = readAsset(path, m_source.get(), kMaxSpriteFileBytes);
    if (!bytes) {
        return {};
    }
    return std::vector<unsigned char>(bytes->begin(), bytes->end());
}

TextureStore::TextureStore(SDL_Renderer* renderer) : m_renderer(renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        m_software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        const int limit = std::min(info.max_texture_width, info.max_texture_height);
        if (limit > 0) {
            m_maxTextureSize = std::min(m_maxTextureSize, limit);
        }
    }
    if (SDL_Surface* s = makeSurface(4, 4)) {
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
        m_white = addBuiltin("builtin/white", s, true);
    }
    if (SDL_Surface* s = makeSurface(kDotSize, kDotSize)) {
        // A soft round particle: opaque middle, alpha falling to zero at the rim.
        const float radius = kDotSize * 0.5f;
        for (int y = 0; y < kDotSize; ++y) {
            for (int x = 0; x < kDotSize; ++x) {
                const float dx = (static_cast<float>(x) + 0.5f - radius) / radius;
                const float dy = (static_cast<float>(y) + 0.5f - radius) / radius;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float a = clamp((1.0f - d) * 2.5f, 0.0f, 1.0f);
                putPixel(s, x, y, 255, 255, 255, static_cast<Uint8>(std::lround(a * 255.0f)));
            }
        }
        m_dot = addBuiltin("builtin/dot", s, true);
    }
    if (SDL_Surface* s = makeSurface(kCheckerSize, kCheckerSize)) {
        for (int y = 0; y < kCheckerSize; ++y) {
            for (int x = 0; x < kCheckerSize; ++x) {
                const bool magenta = ((x / kCheckerCell) + (y / kCheckerCell)) % 2 == 0;
                putPixel(s, x, y, magenta ? 255 : 0, 0, magenta ? 255 : 0, 255);
            }
        }
        // Nearest sampling keeps the cells crisp at any size, so a missing picture is unmistakable.
        m_checker = addBuiltin("builtin/checker", s, false);
    }
}

TextureStore::~TextureStore() {
    // The copies first, and forgotten, so that destroying each raster finds none of them again.
    for (CopyEntry& c : m_copies) {
        SDL_DestroyTexture(c.texture);
    }
    m_copies.clear();
    m_copyIndex.clear();
    m_copyPixels = 0;
    for (Entry& e : m_entries) {
        for (TextureRaster& r : e.rasters) {
            destroyRaster(r);
        }
    }
}

void TextureStore::destroyRaster(TextureRaster& raster) {
    // Copies made from this raster go with it: a new texture may reuse its address.
    for (auto it = m_copies.begin(); it != m_copies.end();) {
        if (it->key.base == raster.id) {
            SDL_DestroyTexture(it->texture);
            m_copyPixels -= it->pixels;
            m_copyIndex.erase(it->key);
            it = m_copies.erase(it);
        } else {
            ++it;
        }
    }
    for (RequestSlot& slot : m_copyRequests) {
        if (slot.used && slot.key.base == raster.id) {
            slot.used = false;
        }
    }
    SDL_DestroyTexture(raster.texture);
    raster = TextureRaster{};
}

SDL_Texture* TextureStore::softwareCopy(const TextureRaster& raster, const SDL_Rect& source, int w, int h,
                                        uint32_t rgba, CopyTurn turn) {
    if (!m_software || raster.texture == nullptr || w <= 0 || h <= 0) {
        return nullptr;
    }
    const bool whole = source.x == 0 && source.y == 0 && source.w == raster.w && source.h == raster.h;
    if (whole && w == raster.w && h == raster.h && rgba == 0xffffffffu && turn.none()) {
        return nullptr;
    }
    const CopyKey key{raster.id, source.x, source.y, source.w, source.h, w, h, rgba, turn};
    if (auto it = m_copyIndex.find(key); it != m_copyIndex.end()) {
        m_copies.splice(m_copies.begin(), m_copies, it->second);
        return it->second->texture;
    }
    if (static_cast<size_t>(w) * static_cast<size_t>(h) > copyPixelBudget() / 2) {
        return nullptr;
    }
    // The first request is remembered in a slot of a fixed table (no allocation per frame for a
    // sprite whose size or tint keeps changing); two keys meeting in one slot only delay a copy.
    if (m_copyRequests.empty()) {
        m_copyRequests.resize(kCopyRequestSlots);
    }
    RequestSlot& slot = m_copyRequests[CopyKeyHash{}(key) % kCopyRequestSlots];
    if (!slot.used || !(slot.key == key)) {
        slot = RequestSlot{key, true};
        return nullptr;
    }
    slot.used = false;

    SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (copy == nullptr) {
        return nullptr;
    }
    // The raster's own pixels: a software texture is a surface in memory, and the store makes its
    // textures streaming there (see `makeTexture`) so that locking one reads them in place; in
    // the copy's format for the resampling (the whole raster, so filtering sees what it always saw).
    SDL_Surface* locked = nullptr;
    if (SDL_LockTextureToSurface(raster.texture, nullptr, &locked) != 0 || locked == nullptr) {
        SDL_FreeSurface(copy);
        return nullptr;
    }
    SDL_Surface* base = locked->format->format == SDL_PIXELFORMAT_ARGB8888
                            ? locked
                            : SDL_ConvertSurfaceFormat(locked, SDL_PIXELFORMAT_ARGB8888, 0);
    if (base == nullptr) {
        SDL_UnlockTexture(raster.texture);
        SDL_FreeSurface(copy);
        return nullptr;
    }
    SDL_Rect src = source;
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    SDL_GetTextureScaleMode(raster.texture, &mode);
    int rc = 0;
    if (w == source.w && h == source.h) {
        SDL_SetSurfaceBlendMode(base, SDL_BLENDMODE_NONE);
        rc = SDL_BlitSurface(base, &src, copy, nullptr);
    } else if (mode == SDL_ScaleModeNearest) {
        SDL_SetSurfaceBlendMode(base, SDL_BLENDMODE_NONE);
        rc = SDL_BlitScaled(base, &src, copy, nullptr);
    } else {
        // The filter SDL's software renderer itself scales with.
        rc = SDL_SoftStretchLinear(base, &src, copy, nullptr);
    }
    if (base != locked) {
        SDL_FreeSurface(base);
    }
    SDL_UnlockTexture(raster.texture);
    if (rc != 0) {
        SDL_FreeSurface(copy);
        return nullptr;
    }
    if (rgba != 0xffffffffu) {
        // The same arithmetic as SDL's modulating blitter, done once instead of every frame.
        const Uint32 mr = (rgba >> 24) & 0xff;
        const Uint32 mg = (rgba >> 16) & 0xff;
        const Uint32 mb = (rgba >> 8) & 0xff;
        const Uint32 ma = rgba & 0xff;
        SDL_LockSurface(copy);
        for (int y = 0; y < copy->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(copy->pixels) +
                                                  static_cast<ptrdiff_t>(y) * copy->pitch);
            for (int x = 0; x < copy->w; ++x) {
                const Uint32 p = row[x];
                const Uint32 a = ((p >> 24) & 0xff) * ma / 255;
                const Uint32 r = ((p >> 16) & 0xff) * mr / 255;
                const Uint32 g = ((p >> 8) & 0xff) * mg / 255;
                const Uint32 b = (p & 0xff) * mb / 255;
                row[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        SDL_UnlockSurface(copy);
    }
    if (!turn.none()) {
        SDL_Surface* turned = turnCopySurface(copy, turn);
        SDL_FreeSurface(copy);
        if (turned == nullptr) {
            return nullptr;
        }
        copy = turned;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(m_renderer, copy);
    SDL_FreeSurface(copy);
    if (texture == nullptr) {
        return nullptr;
    }
    SDL_SetTextureScaleMode(texture, mode);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    m_copies.push_front(CopyEntry{key, texture, pixels});
    m_copyIndex.emplace(key, m_copies.begin());
    m_copyPixels += pixels;
    ++m_copiesMade;
    evictCopies();
    return texture;
}

size_t TextureStore::copyPixelBudget() const {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        return kMinCopyPixelBudget;
    }
    const size_t screens = kCopyScreens * static_cast<size_t>(w) * static_cast<size_t>(h);
    return std::clamp(screens, kMinCopyPixelBudget, kMaxCopyPixelBudget);
}

void TextureStore::evictCopies() {
    const size_t budget = copyPixelBudget();
    while (m_copies.size() > 1 && (m_copyPixels > budget || m_copies.size() > kCopyEntryLimit)) {
        CopyEntry& last = m_copies.back();
        SDL_DestroyTexture(last.texture);
        m_copyPixels -= last.pixels;
        m_copyIndex.erase(last.key);
        m_copies.pop_back();
    }
}

TextureHandle TextureStore::addBuiltin(std::string name, SDL_Surface* surface, bool smooth) {
    Entry e;
    e.name = std::move(name);
    e.builtin = true;
    e.size = PixelSize{surface->w, surface->h};
    if (!addRaster(e, surface, 1.0f)) {
        SDL_FreeSurface(surface);
        return {};
    }
    SDL_FreeSurface(surface);
    SDL_SetTextureScaleMode(e.rasters.front().texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    m_entries.push_back(std::move(e));
    const TextureHandle handle{static_cast<uint32_t>(m_entries.size())};
    m_byName.emplace(m_entries.back().name, handle);
    return handle;
}

SDL_Texture* TextureStore::makeTexture(SDL_Surface* surface) {
    if (!m_software) {
        return SDL_CreateTextureFromSurface(m_renderer, surface);
    }
    // On the software renderer a texture is a surface in memory: a streaming one can be locked to
    // read its pixels in place, so no second copy of every raster is kept for `softwareCopy`. Its
    // format is the one SDL_CreateTextureFromSurface takes (the picture's own when the renderer has
    // it), since the blitter that draws it depends on it.
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(m_renderer, &info) == 0) {
        for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
            if (info.texture_formats[i] == surface->format->format &&
                SDL_ISPIXELFORMAT_ALPHA(surface->format->format)) {
                format = surface->format->format;
            }
        }
    }
    SDL_Surface* converted =
        surface->format->format == format ? surface : SDL_ConvertSurfaceFormat(surface, format, 0);
    if (converted == nullptr) {
        return nullptr;
    }
    SDL_Texture* texture =
        SDL_CreateTexture(m_renderer, format, SDL_TEXTUREACCESS_STREAMING, converted->w, converted->h);
    if (texture != nullptr && SDL_UpdateTexture(texture, nullptr, converted->pixels, converted->pitch) != 0) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (converted != surface) {
        SDL_FreeSurface(converted);
    }
    return texture;
}

bool TextureStore::addRaster(Entry& entry, SDL_Surface* surface, float scale) {
    SDL_Texture* texture = makeTexture(surface);
    if (texture == nullptr) {
        logWarning("RENDER: [" + entry.name + "] could not make a texture: " + SDL_GetError());
        return false;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    entry.rasters.push_back(TextureRaster{texture, surface->w, surface->h, scale, ++m_lastRasterId, m_frame});
    return true;
}

bool TextureStore::loadFile(Entry& entry) {
    if (entry.vector) {
        if (entry.svgBytes.empty()) {
            entry.svgBytes = readSprite(entry.path);
        }
        if (entry.svgBytes.empty()) {
            logWarning("RENDER: [" + entry.name + "] could not read " + entry.path);
            return false;
        }
        const std::string_view text(reinterpret_cast<const char*>(entry.svgBytes.data()),
                                    entry.svgBytes.size());
        if (const auto own = svgOwnSize(text)) {
            // Rasterised when drawn, at the size drawn.
            entry.size = *own;
            return true;
        }
        // A size only the decoder can work out: decode at 1:1 now, and keep that raster.
        SDL_RWops* rw = SDL_RWFromConstMem(entry.svgBytes.data(), static_cast<int>(entry.svgBytes.size()));
        SDL_Surface* surface = rw ? IMG_LoadSVG_RW(rw) : nullptr;
        if (rw != nullptr) {
            SDL_RWclose(rw);
        }
        if (surface == nullptr) {
            logWarning("RENDER: [" + entry.name + "] could not read " + entry.path + ": " + IMG_GetError());
            return false;
        }
        entry.size = PixelSize{surface->w, surface->h};
        const bool ok = addRaster(entry, surface, 1.0f);
        SDL_FreeSurface(surface);
        return ok;
    }
    SDL_RWops* rw = openAsset(entry.path, m_source.get());
    SDL_Surface* surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (surface == nullptr) {
        logWarning("RENDER: [" + entry.name + "] could not read " + entry.path + ": " + IMG_GetError());
        return false;
    }
    entry.size = PixelSize{surface->w, surface->h};
    const bool ok = addRaster(entry, surface, 1.0f);
    SDL_FreeSurface(surface);
    return ok;
}

TextureHandle TextureStore::load(std::string_view name) {
    const std::string key(name);
    if (auto it = m_byName.find(key); it != m_byName.end()) {
        return it->second;
    }
    Entry e;
    e.name = key;
    const bool control = std::any_of(
        key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if (control) {
        // A NUL would cut the path short: "a\0b" would open the sprite folder itself.
        logWarning("RENDER: [" + textureNameForLog(key) +
                   "] not a sprite name: it holds a control character");
        e.missing = true;
        e.size = PixelSize{kCheckerSize, kCheckerSize};
        m_entries.push_back(std::move(e));
        const TextureHandle handle{static_cast<uint32_t>(m_entries.size())};
        m_byName.emplace(key, handle);
        return handle;
    }
    std::vector<std::string> candidates;
    // Sprites first; then pictures kept beside the text resources (the quiz's answer pictures,
    // "AnswerImages/<name>"), looked up by the same resource path.
    for (const char* folder : {"sprites/", "resources/"}) {
        const std::string base = folder + key;
        if (hasExtension(key)) {
            candidates.push_back(base);
        } else {
            candidates.push_back(base + ".svg");
            candidates.push_back(base + ".png");
        }
    }
    for (const std::string& path : candidates) {
        if (assetExists(path, m_source.get())) {
            e.path = path;
            break;
        }
    }
    e.vector = endsWithIgnoreCase(e.path, ".svg");
    if (e.path.empty() || !loadFile(e)) {
        if (e.path.empty()) {
            logWarning("RENDER: [" + key + "] texture not found");
        }
        e.missing = true;
        e.vector = false;
        e.svgBytes.clear();
        e.size = PixelSize{kCheckerSize, kCheckerSize};
    }
    m_entries.push_back(std::move(e));
    const TextureHandle handle{static_cast<uint32_t>(m_entries.size())};
    m_byName.emplace(key, handle);
    return handle;
}

void TextureStore::setRasterCache(std::unique_ptr<RasterCache> cache) { m_rasterCache = std::move(cache); }

void TextureStore::beginFrame() {
    ++m_frame;
    if (m_rasterCache != nullptr) {
        m_rasterCache->releaseWritten();
    }
}

TextureStore::Entry* TextureStore::entry(TextureHandle handle) {
    if (!handle.valid() || handle.id > m_entries.size()) {
        return nullptr;
    }
    return &m_entries[handle.id - 1];
}

const TextureStore::Entry* TextureStore::entry(TextureHandle handle) const {
    if (!handle.valid() || handle.id > m_entries.size()) {
        return nullptr;
    }
    return &m_entries[handle.id - 1];
}

TextureInfo TextureStore::info(TextureHandle handle) const {
    const Entry* e = entry(handle);
    if (e == nullptr) {
        return TextureInfo{"", PixelSize{kCheckerSize, kCheckerSize}, true, false, 0};
    }
    return TextureInfo{e->name, e->size, e->missing, e->vector, static_cast<int>(e->rasters.size())};
}

PixelSize TextureStore::size(TextureHandle handle) const {
    const Entry* e = entry(handle);
    return e == nullptr ? PixelSize{kCheckerSize, kCheckerSize} : e->size;
}

bool TextureStore::isMissing(TextureHandle handle) const {
    const Entry* e = entry(handle);
    return e == nullptr || e->missing;
}

const TextureRaster* TextureStore::rasterizeSvg(Entry& e, float bucket) {
    int w = static_cast<int>(std::lround(static_cast<float>(e.size.w) * bucket));
    int h = static_cast<int>(std::lround(static_cast<float>(e.size.h) * bucket));
    const int longest = std::max(w, h);
    if (longest > m_maxTextureSize) {
        // Too large for the GPU: stay as sharp as the limit allows.
        const float shrink = static_cast<float>(m_maxTextureSize) / static_cast<float>(longest);
        w = static_cast<int>(static_cast<float>(w) * shrink);
        h = static_cast<int>(static_cast<float>(h) * shrink);
    }
    if (e.svgBytes.empty()) {
        e.svgBytes = readSprite(e.path);
    }
    // At 1:1 the decoder's own size, exactly as a picture's own size was found.
    const bool own = w == e.size.w && h == e.size.h && bucket == 1.0f;
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (m_rasterCache == nullptr || e.svgBytes.empty()) {
        SDL_Surface* surface = decodeSvg(e, w, h, own);
        if (surface == nullptr) {
            return nullptr;
        }
        const bool ok = addRaster(e, surface, bucket);
        SDL_FreeSurface(surface);
        return ok ? &e.rasters.back() : nullptr;
    }
    // The same bytes, size and decoder path give the same pixels: a kept raster is the one this
    // would make.
    const RasterKey key{e.path, rasterHash(e.svgBytes.data(), e.svgBytes.size()), w, h, own};
    if (SDL_Surface* kept = m_rasterCache->load(key)) {
        const bool ok = addRaster(e, kept, bucket);
        SDL_FreeSurface(kept);
        return ok ? &e.rasters.back() : nullptr;
    }
    SDL_Surface* surface = decodeSvg(e, w, h, own);
    if (surface == nullptr) {
        return nullptr;
    }
    const bool ok = addRaster(e, surface, bucket);
    // The texture holds its own pixels: the surface goes to the cache's writer.
    m_rasterCache->store(key, surface);
    return ok ? &e.rasters.back() : nullptr;
}

SDL_Surface* TextureStore::decodeSvg(const Entry& e, int w, int h, bool ownSize) const {
    SDL_RWops* rw = SDL_RWFromConstMem(e.svgBytes.data(), static_cast<int>(e.svgBytes.size()));
    SDL_Surface* surface = rw == nullptr ? nullptr
                           : ownSize     ? IMG_LoadSVG_RW(rw)
                                         : IMG_LoadSizedSVG_RW(rw, w, h);
    if (rw != nullptr) {
        SDL_RWclose(rw);
    }
    if (surface == nullptr) {
        logWarning("RENDER: [" + e.name + "] could not rasterise " + e.path + ": " + IMG_GetError());
    }
    return surface;
}

const TextureRaster& TextureStore::raster(TextureHandle handle, float neededScale) {
    Entry* e = entry(handle);
    if (e == nullptr || e->missing) {
        return m_entries[m_checker.id - 1].rasters.front();
    }
    if (!e->vector) {
        if (e->rasters.empty() && !loadFile(*e)) {
            e->missing = true;
            return m_entries[m_checker.id - 1].rasters.front();
        }
        e->rasters.front().lastUsed = m_frame;
        return e->rasters.front();
    }
    const float bucket = bucketFor(neededScale);
    TextureRaster* best = nullptr;
    for (TextureRaster& r : e->rasters) {
        if (r.scale == bucket) {
            r.lastUsed = m_frame;
            return r;
        }
        // Fallback if rasterising fails: the closest raster we already hold.
        if (best == nullptr ||
            std::abs(std::log2(r.scale / bucket)) < std::abs(std::log2(best->scale / bucket))) {
            best = &r;
        }
    }
    if (const TextureRaster* made = rasterizeSvg(*e, bucket)) {
        return *made;
    }
    if (best == nullptr) {
        return m_entries[m_checker.id - 1].rasters.front();
    }
    best->lastUsed = m_frame;
    return *best;
}

TextureUsage TextureStore::usage() const {
    TextureUsage u;
    for (const Entry& e : m_entries) {
        for (const TextureRaster& r : e.rasters) {
            u.rasterPixels += static_cast<size_t>(r.w) * static_cast<size_t>(r.h);
        }
        u.svgBytes += e.svgBytes.size();
    }
    u.copyPixels = m_copyPixels;
    u.copiesMade = m_copiesMade;
    if (m_rasterCache != nullptr) {
        const RasterCacheStats stats = m_rasterCache->stats();
        u.rastersFromCache = stats.read;
        u.rastersToCache = stats.written;
    }
    return u;
}

void TextureStore::releaseIdleRasters(uint64_t frames) {
    for (Entry& e : m_entries) {
        if (e.builtin || e.rasters.empty()) {
            continue;
        }
        std::erase_if(e.rasters, [&](TextureRaster& r) {
            if (m_frame - r.lastUsed < frames) {
                return false;
            }
            destroyRaster(r);
            return true;
        });
        if (e.rasters.empty()) {
            e.svgBytes.clear();
            e.svgBytes.shrink_to_fit();
        }
    }
}

void TextureStore::releaseRasters() {
    for (Entry& e : m_entries) {
        if (e.builtin) {
            continue;
        }
        for (TextureRaster& r : e.rasters) {
            destroyRaster(r);
        }
        e.rasters.clear();
        e.svgBytes.clear();
        e.svgBytes.shrink_to_fit();
    }
}

} // namespace qv
