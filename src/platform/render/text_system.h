#pragma once

#include "platform/assets/asset_source.h"

// Internal to the render service: fonts, rich-text layout and the text texture cache behind
// `Renderer`'s text calls. Every size here is in pixels.

#include "platform/render/render_types.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace qv {

/// One piece of a laid-out line in a single colour and face.
struct TextFragment {
    std::string text;
    Color color;
    bool bold = false;
    /// Left edge from the line's start, and width, in pixels.
    int x = 0;
    int width = 0;
};

struct TextLine {
    std::vector<TextFragment> fragments;
    int width = 0;
};

/// A string set at one font size: lines broken, fragments measured.
struct TextLayout {
    std::vector<TextLine> lines;
    int width = 0;
    int height = 0;
    /// Distance from one line's top to the next.
    float lineAdvance = 0.0f;
    int fontSize = 0;
};

/// A text request in pixels: style with sizes already in pixels, and the box it is set in.
struct TextRequest {
    std::string_view text;
    const TextStyle* style = nullptr;
    /// Box size; width breaks lines when the style wraps, both bound best fit. Zero width: no wrap.
    float boxWidth = 0.0f;
    float boxHeight = 0.0f;
};

class TextSystem {
public:
    /// Faces are the assets fonts/DejaVuSans.ttf and fonts/DejaVuSans-Bold.ttf, read through
    /// `openAsset` (from `source` when given, else the installed asset source).
    TextSystem(SDL_Renderer* renderer, std::shared_ptr<const AssetSource> source = nullptr);
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    /// A cached layout, and its texture when `withTexture`; null when no font could be loaded. Valid
    /// until the next call.
    struct Block {
        TextLayout layout;
        SDL_Texture* texture = nullptr;
        bool textureTried = false;
    };
    [[nodiscard]] Block* block(const TextRequest& request, bool withTexture, bool* hit = nullptr);

    /// The font face at a pixel size; null when the font files are missing (warned once). Valid
    /// until the next call that opens another size: at most `kOpenFonts` sizes stay open, the ones
    /// used least lately are closed (a best-fit search opens a face at every size it tries).
    [[nodiscard]] TTF_Font* font(bool bold, int pixelSize);
    static constexpr size_t kOpenFonts = 12;

    /// Where the faces come from from now on; faces not found yet are looked for again.
    void setSource(std::shared_ptr<const AssetSource> source);
    void setCapacity(size_t entries);
    [[nodiscard]] size_t size() const { return m_lru.size(); }
    [[nodiscard]] size_t capacity() const { return m_capacity; }

    /// Starts a frame: a texture drawn in this frame or the one before is never let go for room.
    void beginFrame() { ++m_frame; }
    /// The pixels the text textures may hold together. Past it, the textures drawn least lately
    /// are let go (their layouts stay; a texture is made again when its text is drawn again).
    void setTexturePixelBudget(size_t pixels);
    /// Lets go of the textures of texts not drawn in the last `frames` frames (this one included).
    void releaseIdleTextures(uint64_t frames);
    /// Lets go of every text texture.
    void releaseTextures();
    [[nodiscard]] TextUsage usage() const;

private:
    struct Entry {
        std::string key;
        Block block;
        /// The frame that last drew the texture, and the texture's pixels.
        uint64_t drawnFrame = 0;
        size_t texturePixels = 0;
    };
    struct OpenFont {
        TTF_Font* font = nullptr;
        uint64_t lastUse = 0;
    };

    TextLayout layout(std::string_view text, const TextStyle& style, int pixelSize, int wrapWidth);
    int fitSize(std::string_view text, const TextStyle& style, int boxW, int boxH, bool wrap);
    SDL_Texture* renderTexture(const TextLayout& layout, HAlign align);
    bool loadFace(int index);
    void evict();
    void makeTexture(Entry& entry, HAlign align);
    void dropTexture(Entry& entry);
    void trimTextures();

    SDL_Renderer* m_renderer;
    std::shared_ptr<const AssetSource> m_source;
    std::vector<unsigned char> m_faces[2];
    bool m_faceTried[2] = {false, false};
    std::map<int, OpenFont> m_fonts;
    uint64_t m_fontUses = 0;
    size_t m_fontsOpened = 0;
    std::list<Entry> m_lru;
    std::unordered_map<std::string_view, std::list<Entry>::iterator> m_index;
    size_t m_capacity = 256;
    uint64_t m_frame = 1;
    size_t m_texturePixels = 0;
    size_t m_texturePixelBudget = size_t{1} << 20;
    size_t m_texturesMade = 0;
    std::string m_keyScratch;
};

} // namespace qv
