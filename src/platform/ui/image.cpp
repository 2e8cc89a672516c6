/*
 * Turns an image's rectangle, picture and fill settings into renderer calls. Image::draw sends
 * radial fills of a picture to drawRadial; other pictures become a list of pieces built by
 * slicePieces and clipPieces, which drawPieces sends out in order. An image without a sprite is a
 * filled rectangle or, when partly swept, triangles. The free functions keep no state, while the
 * scratch vectors in Image are refilled by the draws that use them. The radial unit square has y
 * up, target and picture pixels have y down, so drawRadial flips y on the way.
 */
#include "platform/ui/image.h"

#include "platform/render/renderer.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {
namespace {

// Rectangles that don't overlap give a width or height of 0, never a negative one; clipPieces
// drops a piece on that.
Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w);
    const float y1 = std::min(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Largest rectangle of the picture's aspect inside `box`, centred.
Rect fitAspect(const Rect& box, PixelSize picture) {
    // An empty picture or box has no usable aspect, and going on could divide by zero.
    if (picture.w <= 0 || picture.h <= 0 || box.w <= 0.0f || box.h <= 0.0f) {
        return box;
    }
    const float aspect = static_cast<float>(picture.w) / static_cast<float>(picture.h);
    // Tries the full width first and falls back to the full height when that is too tall. A 200 by
    // 100 picture in a 100 by 100 box becomes 100 by 50, moved 25 down.
    float w = box.w;
    float h = w / aspect;
    if (h > box.h) {
        h = box.h;
        w = h * aspect;
    }
    return Rect{box.x + (box.w - w) * 0.5f, box.y + (box.h - h) * 0.5f, w, h};
}

// Stretches the direction until it touches a side of the unit square, by dividing by its larger
// component: 0 degrees gives (1, 0.5), 45 degrees gives (1, 1). That component is at least about
// 0.7, so it can't be zero; the clamp takes off rounding errors.
Vec2 radialBoundary(float degrees) {
    const float dx = std::cos(degrees * kDegToRad);
    const float dy = std::sin(degrees * kDegToRad);
    const float m = std::max(std::abs(dx), std::abs(dy));
    return Vec2{clamp(0.5f + 0.5f * dx / m, 0.0f, 1.0f), clamp(0.5f + 0.5f * dy / m, 0.0f, 1.0f)};
}

// The sector's triangles into `out` (cleared first), three points a triangle.
void imageSectorTriangles(std::vector<Vec2>& out, float startDegrees, float sweepDegrees) {
    out.clear();
    if (sweepDegrees == 0.0f) {
        return;
    }
    const bool clockwise = sweepDegrees < 0.0f;
    const float a0 = startDegrees;
    const float a1 = startDegrees + sweepDegrees;
    // The rim's points: the start, the square's corners (45 + 90k degrees) passed on the way, the end
    // (at most four corners lie inside one turn).
    float angles[7] = {a0};
    size_t count = 1;
    if (clockwise) {
        // The nearest corner below the start: -90 gives -135. A start that is itself a corner,
        // such as 45, is stepped over, or the first triangle would have no area.
        float c = std::floor((a0 - 45.0f) / 90.0f) * 90.0f + 45.0f;
        if (c >= a0) {
            c -= 90.0f;
        }
        for (; c > a1; c -= 90.0f) {
            // Stopping at 6 keeps the last of the seven slots free for the end angle.
            if (count < 6) {
                angles[count++] = c;
            }
        }
    } else {
        // The mirror of the clockwise case, with the nearest corner above the start: -90 gives
        // -45.
        float c = std::ceil((a0 - 45.0f) / 90.0f) * 90.0f + 45.0f;
        if (c <= a0) {
            c += 90.0f;
        }
        for (; c < a1; c += 90.0f) {
            if (count < 6) {
                angles[count++] = c;
            }
        }
    }
    angles[count++] = a1;
    const Vec2 centre{0.5f, 0.5f};
    // A fan around the centre. Because the corners are among the rim points, neighbouring points
    // lie on the same side of the square and the straight line between them follows its edge. A
    // quarter clockwise from the bottom has rim angles -90, -135 and -180, so two triangles.
    for (size_t i = 0; i + 1 < count; ++i) {
        out.push_back(centre);
        out.push_back(radialBoundary(angles[i]));
        out.push_back(radialBoundary(angles[i + 1]));
    }
}

float radialOriginAngle(int origin) {
    static constexpr float kOriginAngle[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
    // The second modulo brings negative origins into 0..3 as well: -1 becomes 3, the left side.
    return kOriginAngle[((origin % 4) + 4) % 4];
}

} // namespace

std::vector<ImagePiece> slicePieces(const Rect& pixels, PixelSize picture, float border, float borderPixels) {
    std::vector<ImagePiece> out;
    slicePieces(out, pixels, picture, border, borderPixels);
    return out;
}

void slicePieces(std::vector<ImagePiece>& out, const Rect& pixels, PixelSize picture, float border,
                 float borderPixels) {
    out.clear();
    const float pw = static_cast<float>(picture.w);
    const float ph = static_cast<float>(picture.h);
    // Written as negated comparisons so that a NaN border also ends up here, with the whole
    // picture as one piece.
    if (!(border > 0.0f) || !(borderPixels > 0.0f) || picture.w <= 0 || picture.h <= 0) {
        out.push_back(ImagePiece{pixels, Rect{0.0f, 0.0f, pw, ph}, true});
        return;
    }
    // At least one picture pixel stays between the borders to stretch (a pill whose border is half
    // its height still has a middle row), and the target borders shrink with the picture's.
    const float bu = std::min(border, std::max(0.0f, (pw - 1.0f) * 0.5f));
    const float bv = std::min(border, std::max(0.0f, (ph - 1.0f) * 0.5f));
    // The target border shrinks by the same factor as the source border, then stops at half the
    // rectangle. With a border of 32 in a picture 41 wide, bu is 20, and 64 target pixels become
    // 40.
    const float bx = std::min(borderPixels * bu / border, pixels.w * 0.5f);
    const float by = std::min(borderPixels * bv / border, pixels.h * 0.5f);
    const float xs[4] = {std::round(pixels.x), std::round(pixels.x + bx),
                         std::round(pixels.x + pixels.w - bx), std::round(pixels.x + pixels.w)};
    const float ys[4] = {std::round(pixels.y), std::round(pixels.y + by),
                         std::round(pixels.y + pixels.h - by), std::round(pixels.y + pixels.h)};
    const float us[4] = {0.0f, bu, pw - bu, pw};
    const float vs[4] = {0.0f, bv, ph - bv, ph};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Rect dst{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
            const Rect src{us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]};
            // Borders that use up the rectangle leave no middle: a width of 10 with borders of 5
            // has edges 0, 5, 5, 10, and the middle column is skipped.
            if (dst.w <= 0.0f || dst.h <= 0.0f || src.w <= 0.0f || src.h <= 0.0f) {
                continue;
            }
            out.push_back(ImagePiece{dst, src, row != 1 && col != 1});
        }
    }
}

std::vector<ImagePiece> clipPieces(const std::vector<ImagePiece>& pieces, const Rect& clip) {
    std::vector<ImagePiece> out = pieces;
    clipPieces(out, clip);
    return out;
}

// Packs the surviving pieces at the front of the same vector, in their old order. The write index
// never passes the piece being read, so no unread piece is overwritten.
void clipPieces(std::vector<ImagePiece>& pieces, const Rect& clip) {
    size_t kept = 0;
    for (const ImagePiece& p : pieces) {
        const Rect d = intersect(p.pixels, clip);
        // The piece's own size is tested too, as it is the divisor below.
        if (d.w <= 0.0f || d.h <= 0.0f || p.pixels.w <= 0.0f || p.pixels.h <= 0.0f) {
            continue;
        }
        // Picture pixels per target pixel. A piece 100 wide that shows 50 picture pixels has a kx
        // of 0.5, so cutting 20 off its left moves the source 10 to the right.
        const float kx = p.source.w / p.pixels.w;
        const float ky = p.source.h / p.pixels.h;
        const Rect s{p.source.x + (d.x - p.pixels.x) * kx, p.source.y + (d.y - p.pixels.y) * ky, d.w * kx,
                     d.h * ky};
        pieces[kept++] = ImagePiece{d, s, p.crisp};
    }
    pieces.resize(kept);
}

Rect fillRect(const Rect& pixels, FillMethod method, float amount, int origin) {
    // An origin other than 1 counts as 0 for both straight fills.
    const float a = clamp(amount, 0.0f, 1.0f);
    // Edges on whole pixels: a bar filled to 30 % of 200 pixels covers exactly 60 of them.
    if (method == FillMethod::Horizontal) {
        const float w = std::round(pixels.w * a);
        return origin == 1 ? Rect{pixels.x + pixels.w - w, pixels.y, w, pixels.h}
                           : Rect{pixels.x, pixels.y, w, pixels.h};
    }
    if (method == FillMethod::Vertical) {
        const float h = std::round(pixels.h * a);
        // Pixels run down the screen: the bottom origin keeps the lower part.
        return origin == 1 ? Rect{pixels.x, pixels.y, pixels.w, h}
                           : Rect{pixels.x, pixels.y + pixels.h - h, pixels.w, h};
    }
    // None and Radial360 aren't cut here; draw relies on this for a full radial fill without a
    // sprite.
    return pixels;
}

std::vector<Vec2> radialFillTriangles(float amount, int origin, bool clockwise) {
    if (!(amount > 0.0f)) {
        return {};
    }
    if (amount >= 1.0f) {
        return {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    }
    std::vector<Vec2> out;
    // Angles grow counterclockwise, so a clockwise sweep is negative.
    imageSectorTriangles(out, radialOriginAngle(origin), (clockwise ? -360.0f : 360.0f) * amount);
    return out;
}

// The drawing code checks the range again, because reflectImage exposes the field itself and not
// this setter.
void Image::setFillAmount(float amount) { m_fillAmount = clamp(amount, 0.0f, 1.0f); }

void Image::drawPieces(const UIDrawContext& context, const std::vector<ImagePiece>& pieces,
                       TextureHandle texture, Color color) {
    for (const ImagePiece& p : pieces) {
        if (p.crisp) {
            SpriteDraw d;
            d.texture = texture;
            // The position is the piece's lower left corner, which in y-down pixels is y plus the
            // height: y 10 and height 30 give 40.
            d.position = Vec2{p.pixels.x, p.pixels.y + p.pixels.h};
            d.size = Vec2{p.pixels.w, p.pixels.h};
            d.pivot = Vec2{0.0f, 0.0f};
            d.color = color;
            d.source = p.source;
            context.renderer.drawSprite(d);
            continue;
        }
        context.renderer.drawStretched(texture, p.source, p.pixels, color);
    }
}

void Image::drawRadial(const UIDrawContext& context, const Rect& pixels, TextureHandle texture,
                       PixelSize picture, Color color) {
    const float amount = clamp(m_fillAmount, 0.0f, 1.0f);
    if (!(amount > 0.0f)) {
        return;
    }
    const float direction = m_fillClockwise ? -1.0f : 1.0f;
    const float start = radialOriginAngle(m_fillOrigin);
    // A picture's whole quarters (the origins sit at edge middles, so each swept quarter is a
    // quadrant of the rectangle) are drawn as crisp sprite pieces; only the quarter being swept
    // is cut into triangles.
    int quarters = 0;
    // Without a usable picture no quarters are taken out, and the whole sweep is drawn as
    // triangles.
    if (texture.valid() && picture.w > 0 && picture.h > 0) {
        // An amount of 0.6 gives 2 whole quarters and leaves 0.1, or 36 degrees, for the
        // triangles.
        quarters = std::min(4, static_cast<int>(std::floor(amount * 4.0f)));
        std::vector<ImagePiece>& pieces = m_pieces;
        pieces.clear();
        const float pw = static_cast<float>(picture.w);
        const float ph = static_cast<float>(picture.h);
        for (int q = 0; q < quarters; ++q) {
            // The middle of a quarter points at a corner of the square. From the bottom going
            // clockwise, the first is -135 degrees, corner (0, 0), so left is 0 and top is 0.5:
            // the lower left quadrant.
            const Vec2 corner = radialBoundary(start + direction * (90.0f * static_cast<float>(q) + 45.0f));
            // The quadrant between the centre and that corner, as its left and top edges in the
            // unit square read from the top (images and target pixels run y down).
            const float left = corner.x < 0.5f ? 0.0f : 0.5f;
            const float top = corner.y < 0.5f ? 0.5f : 0.0f;
            const float x0 = std::round(pixels.x + left * pixels.w);
            const float y0 = std::round(pixels.y + top * pixels.h);
            const float x1 = std::round(pixels.x + (left + 0.5f) * pixels.w);
            const float y1 = std::round(pixels.y + (top + 0.5f) * pixels.h);
            pieces.push_back(ImagePiece{Rect{x0, y0, x1 - x0, y1 - y0},
                                        Rect{left * pw, top * ph, 0.5f * pw, 0.5f * ph}, true});
        }
        drawPieces(context, pieces, texture, color);
    }
    const float swept = static_cast<float>(quarters) * 0.25f;
    std::vector<Vec2>& triangles = m_sector;
    imageSectorTriangles(triangles, start + direction * 360.0f * swept,
                         direction * 360.0f * (amount - swept));
    // Whole quarters, such as an amount of 0.5, leave no sweep to draw.
    if (triangles.empty()) {
        return;
    }
    // Whole pixels at the edges and the centre, as the quarters above, so nothing leaves a seam.
    const float xs[3] = {std::round(pixels.x), std::round(pixels.x + 0.5f * pixels.w),
                         std::round(pixels.x + pixels.w)};
    const float ys[3] = {std::round(pixels.y), std::round(pixels.y + 0.5f * pixels.h),
                         std::round(pixels.y + pixels.h)};
    // Maps each half of the square separately, because the rounded centre may be off the true
    // middle. A width of 5 has edges 0, 3 and 5, so 0.5 lands on 3, where the quarters end, and
    // 0.75 on 4.
    auto along = [](const float(&edges)[3], float t) {
        return t <= 0.5f ? lerp(edges[0], edges[1], t * 2.0f) : lerp(edges[1], edges[2], t * 2.0f - 1.0f);
    };
    std::vector<Vertex>& vertices = m_vertices;
    vertices.clear();
    for (const Vec2& t : triangles) {
        vertices.push_back(Vertex{{along(xs, t.x), along(ys, 1.0f - t.y)}, color, {t.x, 1.0f - t.y}});
    }
    context.renderer.drawTriangles(vertices, {}, texture);
}

void Image::draw(const UIDrawContext& context) {
    const Color color = drawColor();
    Rect pixels = context.pixelRect();
    const bool partial = m_fillMethod != FillMethod::None;
    // Leaves before the texture lookup, so an empty fill loads nothing.
    if (partial && !(m_fillAmount > 0.0f)) {
        return;
    }
    if (m_sprite.empty()) {
        if (m_fillMethod == FillMethod::Radial360 && m_fillAmount < 1.0f) {
            drawRadial(context, pixels, TextureHandle{}, PixelSize{}, color);
        } else {
            context.renderer.fillRect(
                partial ? fillRect(pixels, m_fillMethod, m_fillAmount, m_fillOrigin) : pixels, color);
        }
        return;
    }
    Renderer& renderer = context.renderer;
    // Looked up once per picture and renderer: the lookup by name builds a string.
    if (m_textureRenderer != renderer.instanceId() || m_textureSprite != m_sprite) {
        m_texture = renderer.loadTexture(m_sprite);
        m_textureRenderer = renderer.instanceId();
        m_textureSprite = m_sprite;
    }
    const TextureHandle texture = m_texture;
    const PixelSize pictureSize = renderer.textureSize(texture);
    const bool pictureMissing = renderer.isTextureMissing(texture);
    if (m_preserveAspect) {
        pixels = fitAspect(pixels, pictureSize);
    }
    if (m_fillMethod == FillMethod::Radial360) {
        // A missing picture is passed as an empty handle and swept like an image without a sprite.
        drawRadial(context, pixels, pictureMissing ? TextureHandle{} : texture, pictureSize, color);
        return;
    }
    const bool sliced = m_sliceBorder > 0.0f && !m_preserveAspect && !pictureMissing;
    const Vec2 k = context.unitScale();
    // Taking the smaller axis scale keeps the corners square under uneven scaling: a border of 32
    // at scales 2 and 1 is 32 pixels both ways.
    const float borderPixels = m_sliceBorder * m_sliceScale * std::min(k.x, k.y);
    if (sliced && partial) {
        // A sliced picture is laid into the filled part, so a rounded bar keeps its rounded end.
        slicePieces(m_pieces, fillRect(pixels, m_fillMethod, m_fillAmount, m_fillOrigin), pictureSize,
                    m_sliceBorder, borderPixels);
    } else {
        // A border of 0 makes slicePieces return the whole picture as one piece, which a straight
        // fill then cuts without squeezing it.
        slicePieces(m_pieces, pixels, pictureSize, sliced ? m_sliceBorder : 0.0f, borderPixels);
        if (partial) {
            clipPieces(m_pieces, fillRect(pixels, m_fillMethod, m_fillAmount, m_fillOrigin));
        }
    }
    drawPieces(context, m_pieces, texture, color);
}

void Image::reflect(ComponentBuilder<Image>& b) {
    reflectImage(b);
    // Bound here and not in reflectImage, so that Panel can offer the same flag under its own
    // name.
    b.field("raycastTarget", static_cast<bool Image::*>(&Image::m_raycastTarget));
}

QV_REGISTER_COMPONENT(Image);

} // namespace qv::ui
