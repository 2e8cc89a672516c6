#pragma once

#include "platform/assets/asset_source.h"

// Internal to the render service: the texture cache behind `Renderer`. Other code uses the
// renderer's texture calls and `TextureHandle`.

#include "platform/render/raster_cache.h"
#include "platform/render/render_types.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;

namespace qv {

/// One rasterisation of a texture asset.
struct TextureRaster {
    SDL_Texture* texture = nullptr;
    int w = 0;
    int h = 0;
    /// Raster pixels per pixel of the picture's own size (1 for PNG; the size bucket for SVG).
    float scale = 1.0f;
    /// Names this raster among all the store ever made (never reused, unlike the texture's
    /// address), so that copies are keyed the same way in every run.
    uint32_t id = 0;
    /// The store's frame in which it was last asked for (see `beginFrame`).
    uint64_t lastUsed = 0;
};

/// Mirrors and quarter turns baked into a ready-made copy (see `TextureStore::softwareCopy`).
struct CopyTurn {
    /// Quarter turns counter-clockwise as seen on screen, 0..3.
    int quarterTurns = 0;
    bool flipX = false;
    bool flipY = false;
    [[nodiscard]] bool none() const { return quarterTurns == 0 && !flipX && !flipY; }
    bool operator==(const CopyTurn&) const = default;
};

/// Owns every texture of one SDL renderer, by asset name. Entries are never removed, so handles
/// stay valid; rasters can be released and come back on demand.
class TextureStore {
public:
    explicit TextureStore(SDL_Renderer* renderer);
    ~TextureStore();
    TextureStore(const TextureStore&) = delete;
    TextureStore& operator=(const TextureStore&) = delete;

    /// Sprites are the assets sprites/<name>.svg, then sprites/<name>.png, then resources/<name>.svg
    /// and .png (pictures kept with the text resources, named by their resource path), read through
    /// `openAsset`: from the installed asset source, or from `source` when one is set here (a
    /// renderer given folders of its own).
    void setSource(std::shared_ptr<const AssetSource> source) { m_source = std::move(source); }

    /// SVG rasters are read from `cache` when it holds them, and the ones made here are stored in
    /// it (null: every raster is made from its file). Rasters already made are kept.
    void setRasterCache(std::unique_ptr<RasterCache> cache);
    /// The cache set with `setRasterCache`, or null.
    [[nodiscard]] RasterCache* rasterCache() { return m_rasterCache.get(); }

    /// Finds and loads a sprite by asset name ("demo/quadrants", or with its extension). A name
    /// that is found nowhere logs "RENDER: [name] texture not found" once and draws the checker.
    /// A PNG is decoded here; an SVG is only read (its size comes from its root element) and is
    /// rasterised when first drawn, at the size it is drawn.
    [[nodiscard]] TextureHandle load(std::string_view name);
    [[nodiscard]] TextureInfo info(TextureHandle handle) const;
    [[nodiscard]] bool isMissing(TextureHandle handle) const;
    /// `info(handle).size` without copying the name: for per-frame drawing.
    [[nodiscard]] PixelSize size(TextureHandle handle) const;

    /// The raster to draw with when one pixel of the picture covers `neededScale` target pixels:
    /// for SVG the smallest bucket (2^(k/4)) at or above it (rasterised on first use), else the
    /// only raster. Never null: an invalid or missing handle gives the checker.
    [[nodiscard]] const TextureRaster& raster(TextureHandle handle, float neededScale);

    /// On the software renderer: a ready-made copy of the `source` part of `raster`, resampled to
    /// w x h pixels with `rgba` (0xRRGGBBAA) multiplied in, to be drawn 1:1 without modulation. Made
    /// on the second request for the same copy (so a size or tint that changes every frame never
    /// pays for one); null until then, on other renderers and when nothing would change. SDL's
    /// software blitter is several times slower when it scales or modulates than when it only
    /// blends, and a game draws most sprites at the same size and tint for many frames. Copies are
    /// bounded by a least-recently-used budget of three screens of the target's pixels (4 to 16 MB).
    /// `turn` then mirrors and turns the copy (mirrors first, as SDL's rotated copy does), so a
    /// sprite turned by whole quarter turns is drawn as a plain copy too; an odd number of quarter
    /// turns gives an h x w texture.
    [[nodiscard]] SDL_Texture* softwareCopy(const TextureRaster& raster, const SDL_Rect& source, int w, int h,
                                            uint32_t rgba, CopyTurn turn = {});

    /// Frees every loaded raster except the built-in ones; they are loaded again when drawn.
    void releaseRasters();
    /// Counts frames, for `releaseIdleRasters`, and frees what the raster cache has written.
    void beginFrame();
    /// Frees the loaded rasters (and their copies) not asked for in the last `frames` frames, this
    /// one included; they are made again from their files when next drawn.
    void releaseIdleRasters(uint64_t frames);

    [[nodiscard]] TextureUsage usage() const;

    [[nodiscard]] TextureHandle white() const { return m_white; }
    [[nodiscard]] TextureHandle dot() const { return m_dot; }
    [[nodiscard]] TextureHandle checker() const { return m_checker; }

private:
    struct Entry {
        std::string name;
        std::string path;
        PixelSize size;
        bool missing = false;
        bool vector = false;
        bool builtin = false;
        std::vector<unsigned char> svgBytes;
        std::vector<TextureRaster> rasters;
    };

    struct CopyKey {
        uint32_t base;
        int sx, sy, sw, sh;
        int w, h;
        uint32_t rgba;
        CopyTurn turn;
        bool operator==(const CopyKey&) const = default;
    };
    struct CopyKeyHash {
        size_t operator()(const CopyKey& k) const {
            size_t h = 0xcbf29ce484222325ULL ^ k.base;
            const int turn = k.turn.quarterTurns | (k.turn.flipX ? 4 : 0) | (k.turn.flipY ? 8 : 0);
            for (const int v : {k.sx, k.sy, k.sw, k.sh, k.w, k.h, static_cast<int>(k.rgba), turn}) {
                h = (h ^ static_cast<size_t>(static_cast<unsigned>(v))) * 0x100000001b3ULL;
            }
            // The low bits of the product above depend only on the low bits of each value, and
            // the request table indexes by low bits: mix the high bits in (keys that differ only
            // in a tint's red or green would all share one slot).
            h ^= h >> 31;
            h *= 0xbf58476d1ce4e5b9ULL;
            h ^= h >> 29;
            return h;
        }
    };
    struct CopyEntry {
        CopyKey key;
        SDL_Texture* texture;
        size_t pixels;
    };

    TextureHandle addBuiltin(std::string name, SDL_Surface* surface, bool smooth);
    void destroyRaster(TextureRaster& raster);
    void evictCopies();
    [[nodiscard]] size_t copyPixelBudget() const;
    bool loadFile(Entry& entry);
    [[nodiscard]] std::vector<unsigned char> readSprite(const std::string& path) const;
    bool addRaster(Entry& entry, SDL_Surface* surface, float scale);
    [[nodiscard]] SDL_Texture* makeTexture(SDL_Surface* surface);
    const TextureRaster* rasterizeSvg(Entry& entry, float bucket);
    [[nodiscard]] SDL_Surface* decodeSvg(const Entry& entry, int w, int h, bool ownSize) const;
    [[nodiscard]] Entry* entry(TextureHandle handle);
    [[nodiscard]] const Entry* entry(TextureHandle handle) const;

    SDL_Renderer* m_renderer;
    std::shared_ptr<const AssetSource> m_source;
    std::unique_ptr<RasterCache> m_rasterCache;
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, TextureHandle> m_byName;
    TextureHandle m_white;
    TextureHandle m_dot;
    TextureHandle m_checker;
    int m_maxTextureSize = 4096;
    bool m_software = false;
    std::list<CopyEntry> m_copies;
    std::unordered_map<CopyKey, std::list<CopyEntry>::iterator, CopyKeyHash> m_copyIndex;
    struct RequestSlot {
        CopyKey key{};
        bool used = false;
    };
    std::vector<RequestSlot> m_copyRequests;
    size_t m_copyPixels = 0;
    size_t m_copiesMade = 0;
    uint32_t m_lastRasterId = 0;
    uint64_t m_frame = 1;
};

} // namespace qv
