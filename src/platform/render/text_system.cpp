/*
 * Lays out styled text, draws it into SDL textures and caches both. block is the way in: it builds
 * a key from the text and style, looks it up, and on a miss runs fitSize if asked, then layout,
 * then renderTexture. Cached blocks sit in a list ordered by last use, with an index into it;
 * capacity limits the entries, and a separate pixel budget limits their textures, which can be
 * dropped while the layout stays. Open fonts are a third cache, filled by font from face bytes
 * that loadFace reads once. Each entry's drawnFrame, set against m_frame, decides which textures
 * may go.
 */
#include "platform/render/text_system.h"

#include "platform/core/log.h"
#include "platform/render/rich_text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace qv {
namespace {

constexpr const char* kFaceFiles[2] = {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"};
constexpr int kMinPixelSize = 1;
constexpr int kMaxPixelSize = 1000;

// A stretch of one colour and weight inside a token. The width is filled in only when the text is
// wrapped or the piece was cut from a long word.
struct Piece {
    std::string text;
    Color color;
    bool bold = false;
    int width = 0;
};

enum class TokenKind { Word, Space, Newline };

// A token may hold several pieces, so a word that changes colour or weight midway is still kept
// together when lines are broken.
struct Token {
    TokenKind kind = TokenKind::Word;
    std::vector<Piece> pieces;
    int width = 0;
};

bool sameStyle(const Piece& a, const Color& color, bool bold) { return a.color == color && a.bold == bold; }

// Splits the runs into words, spaces and newlines, joining across run borders: "ab" followed by a
// bold "cd" is one Word of two pieces. Going byte by byte is sound because no byte of a multi-byte
// UTF-8 character equals a space or a control character. Each newline gets its own token, so blank
// lines survive.
std::vector<Token> tokenize(const std::vector<TextRun>& runs) {
    std::vector<Token> tokens;
    for (const TextRun& run : runs) {
        for (char c : run.text) {
            if (c == '\r') {
                continue;
            }
            if (c == '\n') {
                tokens.push_back(Token{TokenKind::Newline, {}, 0});
                continue;
            }
            const TokenKind kind = (c == ' ' || c == '\t') ? TokenKind::Space : TokenKind::Word;
            if (tokens.empty() || tokens.back().kind != kind) {
                tokens.push_back(Token{kind, {}, 0});
            }
            std::vector<Piece>& pieces = tokens.back().pieces;
            if (pieces.empty() || !sameStyle(pieces.back(), run.color, run.bold)) {
                pieces.push_back(Piece{"", run.color, run.bold, 0});
            }
            // A tab is stored as a single space and has no tab stops.
            pieces.back().text.push_back(kind == TokenKind::Space ? ' ' : c);
        }
    }
    return tokens;
}

int textWidth(TTF_Font* font, const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    int w = 0;
    int h = 0;
    TTF_SizeUTF8(font, text.c_str(), &w, &h);
    return w;
}

// Widths measured during one layout, by face and text: a measure shapes the text anew every time
// (HarfBuzz, loading each glyph), and the same space or word comes back many times in a text.
class TextWidthMemo {
public:
    // The pixel size is not part of the lookup, so one memo may serve only a single layout, where
    // each weight has one font.
    int width(TTF_Font* font, bool bold, const std::string& text) {
        auto& known = m_known[bold ? 1 : 0];
        if (auto it = known.find(text); it != known.end()) {
            return it->second;
        }
        const int w = textWidth(font, text);
        known.emplace(text, w);
        return w;
    }

private:
    std::unordered_map<std::string, int> m_known[2];
};

// Byte length of the first `count` UTF-8 code points of s.
size_t utf8Bytes(std::string_view s, int count) {
    // A stray continuation byte counts as one character, and a sequence cut off at the end is
    // clamped to the text's size. For "aéb" and a count of 2 the result is 1 + 2 = 3 bytes.
    size_t i = 0;
    for (int n = 0; n < count && i < s.size(); ++n) {
        const auto lead = static_cast<unsigned char>(s[i]);
        size_t len = 1;
        if (lead >= 0xF0) {
            len = 4;
        } else if (lead >= 0xE0) {
            len = 3;
        } else if (lead >= 0xC0) {
            len = 2;
        }
        i = std::min(s.size(), i + len);
    }
    return i;
}

// Copies src onto dst at (ox, oy), clipping what falls outside. Both surfaces must be 32-bit
// ARGB8888, since alpha is read as the top byte of each pixel. The pitch is in bytes, hence the
// row steps on byte pointers before the casts.
void mergeMaxAlpha(SDL_Surface* dst, SDL_Surface* src, int ox, int oy) {
    // Glyph boxes of neighbouring fragments may overlap by a pixel; keeping the more opaque pixel
    // avoids both the dark fringe of blending onto transparent black and one box erasing another.
    SDL_LockSurface(dst);
    SDL_LockSurface(src);
    for (int y = 0; y < src->h; ++y) {
        const int dy = oy + y;
        if (dy < 0 || dy >= dst->h) {
            continue;
        }
        const auto* s =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + y * src->pitch);
        auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + dy * dst->pitch);
        for (int x = 0; x < src->w; ++x) {
            const int dx = ox + x;
            if (dx < 0 || dx >= dst->w) {
                continue;
            }
            // Strictly greater, so on equal alpha the pixel drawn first stays.
            if ((s[x] >> 24) > (d[dx] >> 24)) {
                d[dx] = s[x];
            }
        }
    }
    SDL_UnlockSurface(src);
    SDL_UnlockSurface(dst);
}

// Out-of-range channels are clamped before scaling, and halves round up: 0.5 gives 127.5, stored
// as 128.
Uint8 byteOf(float v) { return static_cast<Uint8>(std::lround(clamp(v, 0.0f, 1.0f) * 255.0f)); }

} // namespace

// The TTF_Init here is paired with the TTF_Quit in the destructor; SDL_ttf counts these calls, so
// other users of the library are not cut off.
TextSystem::TextSystem(SDL_Renderer* renderer, std::shared_ptr<const AssetSource> source)
    : m_renderer(renderer), m_source(std::move(source)) {
    TTF_Init();
}

// Fonts are closed before TTF_Quit, which must come last, and before the members holding their
// bytes go away. The SDL renderer must still exist at this point, because the textures belong to
// it.
TextSystem::~TextSystem() {
    for (Entry& e : m_lru) {
        if (e.block.texture != nullptr) {
            SDL_DestroyTexture(e.block.texture);
        }
    }
    for (auto& [key, open] : m_fonts) {
        TTF_CloseFont(open.font);
    }
    TTF_Quit();
}

// Gives whether the face's bytes are in memory. The attempt is remembered even when it fails, so a
// missing file is read and warned about once, until setSource clears the mark.
bool TextSystem::loadFace(int index) {
    if (m_faceTried[index]) {
        return !m_faces[index].empty();
    }
    m_faceTried[index] = true;
    // A face is a few hundred kilobytes; it is read once and kept for every size.
    constexpr std::size_t kMaxFaceBytes = std::size_t{32} << 20;
    if (auto bytes = readAsset(kFaceFiles[index], m_source.get(), kMaxFaceBytes); bytes && !bytes->empty()) {
        m_faces[index].assign(bytes->begin(), bytes->end());
        return true;
    }
    logWarning(std::string("RENDER: [") + kFaceFiles[index] + "] font not found");
    return false;
}

// Gives an open font for the weight and size, or null when no face can be loaded or opened. A
// missing bold face falls back to the regular one. The pointer stays owned here and may be closed
// by a later call that needs room, so callers fetch it anew rather than store it.
TTF_Font* TextSystem::font(bool bold, int pixelSize) {
    pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    int face = bold ? 1 : 0;
    if (!loadFace(face)) {
        if (face == 0 || !loadFace(0)) {
            return nullptr;
        }
        face = 0;
    }
    // Sizes stop at 1000, so the two faces cannot collide: regular 24 is 24 and bold 24 is 100024.
    // A bold request that fell back shares the regular font's key.
    const int key = face * 100000 + pixelSize;
    if (auto it = m_fonts.find(key); it != m_fonts.end()) {
        it->second.lastUse = ++m_fontUses;
        return it->second.font;
    }
    // Room for the new size: the one used least lately is closed. A layout holds at most its two
    // faces at once, both used just now, so they are never the ones closed.
    while (m_fonts.size() >= kOpenFonts) {
        auto oldest = m_fonts.begin();
        for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        TTF_CloseFont(oldest->second.font);
        m_fonts.erase(oldest);
    }
    // SDL reads from these bytes without copying them, so m_faces[face] must not change while a
    // font is open on it. The 1 passed to TTF_OpenFontRW makes SDL_ttf close the stream itself.
    SDL_RWops* rw = SDL_RWFromConstMem(m_faces[face].data(), static_cast<int>(m_faces[face].size()));
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
    if (f == nullptr) {
        logWarning(std::string("RENDER: [") + kFaceFiles[face] +
                   "] font could not be opened: " + TTF_GetError());
        return nullptr;
    }
    m_fonts.emplace(key, OpenFont{f, ++m_fontUses});
    ++m_fontsOpened;
    return f;
}

// Breaks the text into lines of positioned fragments at one pixel size; a wrapWidth of 0 or less
// breaks only at newlines. It works in three passes: tokens, then lines of pieces, then merged and
// measured fragments. Without a usable font the result has no lines and zero size.
TextLayout TextSystem::layout(std::string_view text, const TextStyle& style, int pixelSize, int wrapWidth) {
    TextLayout out;
    out.fontSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    TTF_Font* regular = font(false, out.fontSize);
    TTF_Font* bold = font(true, out.fontSize);
    if (regular == nullptr || bold == nullptr) {
        return out;
    }
    auto faceOf = [&](bool b) { return b ? bold : regular; };
    // Alpha of the base colour is applied when drawing, so that fading text reuses its texture.
    const Color base = style.color.withAlpha(1.0f);
    std::vector<TextRun> runs = style.richText
                                    ? parseRichText(text, base, style.bold)
                                    : std::vector<TextRun>{TextRun{std::string(text), base, style.bold}};
    std::vector<Token> tokens = tokenize(runs);
    TextWidthMemo widths;
    auto widthOf = [&](bool b, const std::string& piece) { return widths.width(faceOf(b), b, piece); };
    if (wrapWidth > 0) {
        // Only breaking needs the width of each word and space; a text that is not wrapped is
        // measured a line at a time below.
        for (Token& t : tokens) {
            for (Piece& p : t.pieces) {
                p.width = widthOf(p.bold, p.text);
                t.width += p.width;
            }
        }
    }

    // There is always a current line, so lines.back() is valid from the start. x is the width
    // already placed on it.
    std::vector<std::vector<Piece>> lines(1);
    int x = 0;
    // Spaces wait here until a word follows, so those before a newline or at the end of the text
    // never reach a line or add to its width.
    std::vector<Piece> pendingSpaces;
    int pendingWidth = 0;
    auto newLine = [&] {
        lines.emplace_back();
        x = 0;
        pendingSpaces.clear();
        pendingWidth = 0;
    };
    for (Token& t : tokens) {
        if (t.kind == TokenKind::Newline) {
            newLine();
            continue;
        }
        if (t.kind == TokenKind::Space) {
            pendingSpaces.insert(pendingSpaces.end(), t.pieces.begin(), t.pieces.end());
            pendingWidth += t.width;
            continue;
        }
        // With a limit of 100, x at 60, a pending space of 5 and a word of 40 make 105, so the
        // word moves to a new line. An empty line is never left this way, as the word would gain
        // nothing but lose its leading spaces.
        if (wrapWidth > 0 && !lines.back().empty() && x + pendingWidth + t.width > wrapWidth) {
            // Spaces at a break are dropped; leading spaces of a paragraph are kept.
            newLine();
        }
        lines.back().insert(lines.back().end(), pendingSpaces.begin(), pendingSpaces.end());
        x += pendingWidth;
        pendingSpaces.clear();
        pendingWidth = 0;
        if (wrapWidth <= 0 || x + t.width <= wrapWidth) {
            lines.back().insert(lines.back().end(), t.pieces.begin(), t.pieces.end());
            x += t.width;
            continue;
        }
        // A word wider than the whole line is cut between characters.
        for (Piece& p : t.pieces) {
            std::string_view rest = p.text;
            TTF_Font* f = faceOf(p.bold);
            while (!rest.empty()) {
                int extent = 0;
                int count = 0;
                // No more characters fit than the line has pixels left (a glyph is at least one
                // pixel wide), so only that much is measured: copying and measuring the whole rest
                // for every line made a long word cost the square of its length.
                const int room = std::max(0, wrapWidth - x);
                const std::string head(rest.substr(0, utf8Bytes(rest, room + 1)));
                TTF_MeasureUTF8(f, head.c_str(), room, &extent, &count);
                // Nothing fits. If the line holds something, the same text is tried again on a
                // fresh line; on an empty line one character is placed even though it overflows,
                // as the loop would otherwise never end.
                if (count <= 0) {
                    if (!lines.back().empty()) {
                        newLine();
                        continue;
                    }
                    count = 1;
                }
                const size_t bytes = utf8Bytes(rest, count);
                Piece chunk{std::string(rest.substr(0, bytes)), p.color, p.bold, 0};
                chunk.width = widthOf(p.bold, chunk.text);
                x += chunk.width;
                lines.back().push_back(std::move(chunk));
                rest.remove_prefix(bytes);
                // No new line after the last chunk, so the next piece or word can continue on the
                // same line.
                if (!rest.empty()) {
                    newLine();
                }
            }
        }
    }

    // A negative spacing is treated as 0, which puts every line at the same height.
    out.lineAdvance = static_cast<float>(TTF_FontLineSkip(regular)) * std::max(style.lineSpacing, 0.0f);
    for (std::vector<Piece>& pieces : lines) {
        TextLine line;
        for (Piece& p : pieces) {
            // Neighbouring pieces of equal style become one fragment, so words and their spaces
            // are shaped and drawn in a single call.
            if (!line.fragments.empty() && line.fragments.back().color == p.color &&
                line.fragments.back().bold == p.bold) {
                line.fragments.back().text += p.text;
            } else {
                line.fragments.push_back(TextFragment{std::move(p.text), p.color, p.bold, 0, 0});
            }
        }
        // Measured again as whole fragments so that kerning inside a fragment is counted.
        for (TextFragment& f : line.fragments) {
            // Fragments are placed end to end: widths of 30 and 20 give x of 0 and 30 and a line
            // width of 50.
            f.x = line.width;
            f.width = widthOf(f.bold, f.text);
            line.width += f.width;
        }
        out.width = std::max(out.width, line.width);
        out.lines.push_back(std::move(line));
    }
    // The breaking above always leaves at least one line, so empty text has to be cleared by hand
    // to get zero height.
    if (text.empty()) {
        out.lines.clear();
    }
    if (!out.lines.empty()) {
        // The advance counts between lines and the last line adds the full font height: 3 lines at
        // an advance of 20 and a height of 24 give 2 * 20 + 24 = 64.
        const float fontHeight = static_cast<float>(TTF_FontHeight(regular));
        out.height = static_cast<int>(
            std::ceil(out.lineAdvance * static_cast<float>(out.lines.size() - 1) + fontHeight));
    }
    return out;
}

// Finds the largest size between the style's two limits whose layout stays inside the box. The
// limits may come in either order. When even the smaller one does not fit, it is returned anyway
// and the text overflows.
int TextSystem::fitSize(std::string_view text, const TextStyle& style, int boxW, int boxH, bool wrap) {
    int lo = std::clamp(static_cast<int>(std::lround(std::min(style.minSize, style.maxSize))), kMinPixelSize,
                        kMaxPixelSize);
    int hi = std::clamp(static_cast<int>(std::lround(std::max(style.minSize, style.maxSize))), kMinPixelSize,
                        kMaxPixelSize);
    auto fits = [&](int px) {
        const TextLayout l = layout(text, style, px, wrap ? boxW : 0);
        return l.width <= boxW && l.height <= boxH;
    };
    if (fits(hi)) {
        return hi;
    }
    if (!fits(lo)) {
        return lo;
    }
    // Invariant: lo fits, hi does not. A larger size never takes less room, so bisection finds
    // the largest fitting size with a handful of layouts.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (fits(mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Draws a layout into a new texture that the caller owns. Null means there was nothing to draw or
// SDL failed. Lines are aligned within the layout's own width, not the box of the request.
SDL_Texture* TextSystem::renderTexture(const TextLayout& layout, HAlign align) {
    if (layout.lines.empty() || layout.width <= 0 || layout.height <= 0) {
        return nullptr;
    }
    SDL_Surface* canvas =
        SDL_CreateRGBSurfaceWithFormat(0, layout.width, layout.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (canvas == nullptr) {
        return nullptr;
    }
    SDL_FillRect(canvas, nullptr, 0);
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const TextLine& line = layout.lines[i];
        int lineX = 0;
        if (align == HAlign::Center) {
            lineX = (layout.width - line.width) / 2;
        } else if (align == HAlign::Right) {
            lineX = layout.width - line.width;
        }
        // Rounding the product rather than the advance keeps the error from adding up: at 20.4 the
        // sixth line lies at 102, not 100.
        const int y = static_cast<int>(std::lround(layout.lineAdvance * static_cast<float>(i)));
        for (const TextFragment& f : line.fragments) {
            if (f.text.empty()) {
                continue;
            }
            // Fetched again by weight and size because the layout keeps no font pointers; the font
            // it was measured with may have been closed since.
            TTF_Font* face = font(f.bold, layout.fontSize);
            if (face == nullptr) {
                continue;
            }
            const SDL_Color c{byteOf(f.color.r), byteOf(f.color.g), byteOf(f.color.b), byteOf(f.color.a)};
            SDL_Surface* glyphs = TTF_RenderUTF8_Blended(face, f.text.c_str(), c);
            if (glyphs == nullptr) {
                continue;
            }
            SDL_Surface* argb = glyphs->format->format == SDL_PIXELFORMAT_ARGB8888
                                    ? glyphs
                                    : SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
            if (argb != nullptr) {
                mergeMaxAlpha(canvas, argb, lineX + f.x, y);
            }
            // When no conversion was needed both pointers name the same surface, which must be
            // freed only once.
            if (argb != glyphs && argb != nullptr) {
                SDL_FreeSurface(argb);
            }
            SDL_FreeSurface(glyphs);
        }
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(m_renderer, canvas);
    SDL_FreeSurface(canvas);
    if (texture != nullptr) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    return texture;
}

// Gives the cached block for a request, making it on a miss, or null when no font is available.
// request.style must not be null. Without withTexture only the layout is ensured, and the block
// does not count as drawn. The block belongs to the cache, so the pointer holds only until its
// entry is evicted.
TextSystem::Block* TextSystem::block(const TextRequest& request, bool withTexture, bool* hit) {
    const TextStyle& style = *request.style;
    const int boxW = std::max(0, static_cast<int>(std::floor(request.boxWidth)));
    const int boxH = std::max(0, static_cast<int>(std::floor(request.boxHeight)));
    const bool wrap = style.wrap && boxW > 0;
    const int size = std::clamp(static_cast<int>(std::lround(style.size)), kMinPixelSize, kMaxPixelSize);

    // Everything that changes the picture is in the key; the base alpha is not (it is applied
    // when drawing).
    char fields[160];
    // Settings without effect are written as 0, so they do not split the cache: a plain size of 24
    // ends in "0|24|0|0|0|0" whatever the box height, while best fit from 10 to 40 in a 200 x 50
    // box ends in "1|0|10|40|200|50".
    std::snprintf(fields, sizeof fields, "\x1f%d|%d|%d|%02x%02x%02x|%d|%d|%.3f|%d|%d|%d|%d|%d|%d",
                  style.bold ? 1 : 0, style.richText ? 1 : 0, static_cast<int>(style.hAlign),
                  byteOf(style.color.r), byteOf(style.color.g), byteOf(style.color.b), wrap ? 1 : 0,
                  wrap ? boxW : 0, static_cast<double>(style.lineSpacing), style.bestFit ? 1 : 0,
                  style.bestFit ? 0 : size, style.bestFit ? static_cast<int>(std::lround(style.minSize)) : 0,
                  style.bestFit ? static_cast<int>(std::lround(style.maxSize)) : 0, style.bestFit ? boxW : 0,
                  style.bestFit ? boxH : 0);
    m_keyScratch.assign(request.text);
    m_keyScratch += fields;

    if (auto it = m_index.find(std::string_view(m_keyScratch)); it != m_index.end()) {
        // Moves the entry to the front as the latest used. Splicing relinks the node without
        // copying it, so the iterator in the index stays valid.
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        if (hit != nullptr) {
            *hit = true;
        }
        Entry& e = m_lru.front();
        if (withTexture) {
            // Set before makeTexture, which may trim textures and spares those drawn in this
            // frame.
            e.drawnFrame = m_frame;
            if (!e.block.textureTried) {
                makeTexture(e, style.hAlign);
            }
        }
        return &e.block;
    }
    if (hit != nullptr) {
        *hit = false;
    }
    // Checked before anything is cached, so a request that fails for want of a font is tried
    // afresh next time.
    if (font(style.bold, size) == nullptr) {
        return nullptr;
    }
    const int px = style.bestFit ? fitSize(request.text, style, boxW, boxH, wrap) : size;
    Entry entry;
    entry.key = m_keyScratch;
    entry.block.layout = layout(request.text, style, px, wrap ? boxW : 0);
    m_lru.push_front(std::move(entry));
    // The key is read from the entry now in the list, since the local one has been moved from.
    m_index.emplace(std::string_view(m_lru.front().key), m_lru.begin());
    // The new entry is at the front and the capacity is at least 1, so eviction from the back
    // cannot remove it.
    evict();
    Entry& e = m_lru.front();
    if (withTexture) {
        e.drawnFrame = m_frame;
        makeTexture(e, style.hAlign);
    }
    return &e.block;
}

// Must be called only while the entry holds no texture, as the old handle would be overwritten.
// The attempt is marked even when nothing came of it, so empty text is not rendered again at each
// draw.
void TextSystem::makeTexture(Entry& entry, HAlign align) {
    entry.block.texture = renderTexture(entry.block.layout, align);
    entry.block.textureTried = true;
    entry.texturePixels = 0;
    if (entry.block.texture != nullptr) {
        int w = 0;
        int h = 0;
        SDL_QueryTexture(entry.block.texture, nullptr, nullptr, &w, &h);
        // Counted in pixels, so 200 x 50 adds 10000. The figure is kept in the entry so that
        // dropTexture takes off exactly what was added.
        entry.texturePixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        m_texturePixels += entry.texturePixels;
        ++m_texturesMade;
        trimTextures();
    }
}

// Frees the texture but leaves the layout cached. Clearing textureTried lets the next draw through
// block make it again. It does no harm on an entry without a texture.
void TextSystem::dropTexture(Entry& entry) {
    if (entry.block.texture != nullptr) {
        SDL_DestroyTexture(entry.block.texture);
        m_texturePixels -= entry.texturePixels;
    }
    entry.block.texture = nullptr;
    entry.block.textureTried = false;
    entry.texturePixels = 0;
}

void TextSystem::trimTextures() {
    // Least lately used first; what this frame or the last one drew stays even past the budget,
    // so a scene whose texts need more than the budget does not make them again every frame.
    for (auto it = m_lru.rbegin(); it != m_lru.rend() && m_texturePixels > m_texturePixelBudget; ++it) {
        // At frame 10, textures drawn in frames 9 and 10 stay and one last drawn in frame 8 may
        // go.
        if (it->block.texture != nullptr && it->drawnFrame + 1 < m_frame) {
            dropTexture(*it);
        }
    }
}

// Takes effect at once, though recently drawn textures can keep the total above a smaller budget.
void TextSystem::setTexturePixelBudget(size_t pixels) {
    m_texturePixelBudget = pixels;
    trimTextures();
}

void TextSystem::releaseIdleTextures(uint64_t frames) {
    for (Entry& e : m_lru) {
        // With frames at 5 and the current frame 10, textures last drawn in frame 5 or earlier are
        // dropped, whether or not the budget is exceeded.
        if (e.block.texture != nullptr && e.drawnFrame + frames <= m_frame) {
            dropTexture(e);
        }
    }
}

// Drops every texture, even those just drawn; the layouts stay, so later draws only have to render
// again.
void TextSystem::releaseTextures() {
    for (Entry& e : m_lru) {
        dropTexture(e);
    }
}

// openFonts is what is open now, whereas fontsOpened and texturesMade are running totals that do
// not fall when something is closed or dropped.
TextUsage TextSystem::usage() const {
    TextUsage u;
    u.texturePixels = m_texturePixels;
    for (const Entry& e : m_lru) {
        u.textures += e.block.texture != nullptr ? 1 : 0;
    }
    u.openFonts = m_fonts.size();
    u.fontsOpened = m_fontsOpened;
    u.texturesMade = m_texturesMade;
    return u;
}

// Only faces that failed to load are tried again from the new source. Loaded ones keep their
// bytes, which open fonts still read from.
void TextSystem::setSource(std::shared_ptr<const AssetSource> source) {
    m_source = std::move(source);
    for (int i = 0; i < 2; ++i) {
        if (m_faces[i].empty()) {
            m_faceTried[i] = false;
        }
    }
}

void TextSystem::setCapacity(size_t entries) {
    // At least one entry is kept, because block returns a pointer to the one it has just added
    // after evicting.
    m_capacity = std::max<size_t>(entries, 1);
    evict();
}

void TextSystem::evict() {
    while (m_lru.size() > m_capacity) {
        Entry& last = m_lru.back();
        // Done before the entry goes, so its texture is destroyed and its pixels leave the total.
        dropTexture(last);
        // The index goes first, since its lookup reads the key stored in the entry that pop_back
        // destroys.
        m_index.erase(std::string_view(last.key));
        m_lru.pop_back();
    }
}

} // namespace qv
