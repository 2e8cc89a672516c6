/*
 * Turns the component's fields and its object's transform into one quad for the draw list. The
 * size goes through localSize, then worldSize, into spriteDraw, which feeds both collect and
 * bounds, so the rectangle reported matches the quad drawn. The texture handle and picture size
 * are cached in mutable members that collect and localSize fill through resolveTexture. collect
 * resolves before it builds the quad, since an unset size depends on the picture.
 */
#include "platform/render/sprite_renderer.h"

#include "platform/render/render_service.h"
#include "platform/render/renderer.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace qv {

void SpriteRenderer::setSprite(std::string name) { m_sprite = std::move(name); }

Color SpriteRenderer::effectiveColor() const {
    return Color{m_color.r * m_materialColor.r, m_color.g * m_materialColor.g, m_color.b * m_materialColor.b,
                 m_color.a * m_materialColor.a};
}

void SpriteRenderer::resolveTexture(Renderer& renderer, uint64_t serial) const {
    // A new serial forces a reload even under the same name, as the cached handle came from the
    // earlier renderer.
    if (m_resolvedSerial == serial && m_resolvedName == m_sprite) {
        return;
    }
    m_resolvedSerial = serial;
    m_resolvedName = m_sprite;
    if (m_sprite.empty()) {
        m_texture = renderer.whiteTexture();
        m_pictureSize = PixelSize{};
        return;
    }
    m_texture = renderer.loadTexture(m_sprite);
    m_pictureSize = renderer.textureInfo(m_texture).size;
}

Vec2 SpriteRenderer::localSize() const {
    // One non-zero part is enough to take the authored size whole: [3, 0] gives zero height, not a
    // height filled in from the picture.
    if (m_size.x != 0.0f || m_size.y != 0.0f) {
        return m_size;
    }
    if (m_sprite.empty()) {
        return Vec2{1.0f, 1.0f};
    }
    // Serial 0 means nothing was resolved yet. A changed serial alone does not cause a lookup
    // here; collect picks that up.
    if (m_resolvedName != m_sprite || m_resolvedSerial == 0) {
        if (RenderService* service = RenderService::find(engine())) {
            resolveTexture(service->renderer(), service->serial());
        }
    }
    if (m_resolvedName != m_sprite || m_pictureSize.w <= 0 || m_pictureSize.h <= 0) {
        return Vec2{1.0f, 1.0f};
    }
    // A zero or negative setting falls back to 100, so the division below is always defined: a 256
    // x 128 picture is then 2.56 x 1.28 units.
    const float ppu = m_pixelsPerUnit > 0.0f ? m_pixelsPerUnit : 100.0f;
    return Vec2{static_cast<float>(m_pictureSize.w) / ppu, static_cast<float>(m_pictureSize.h) / ppu};
}

Vec2 SpriteRenderer::worldSize() const {
    const Vec2 local = localSize();
    const Vec2 scale = transform().lossyScale();
    return Vec2{local.x * scale.x, local.y * scale.y};
}

SpriteDraw SpriteRenderer::spriteDraw() const {
    SpriteDraw d;
    d.position = transform().position().xy();
    d.size = worldSize();
    d.pivot = m_pivot;
    d.rotation = m_upright ? 0.0f : transform().rotation();
    d.color = effectiveColor();
    d.flipX = m_flipX;
    d.flipY = m_flipY;
    d.uvOffset = m_textureOffset;
    return d;
}

Rect SpriteRenderer::bounds() const {
    // With size 2 x 1, a centred pivot, position (3, 4) and no turn, the corners span -1..1 and
    // -0.5..0.5, which gives Rect{2, 3.5, 2, 1}.
    const SpriteDraw d = spriteDraw();
    // Corners relative to the pivot, before the turn; a negative size mirrors about the pivot.
    const float left = -d.pivot.x * d.size.x;
    const float right = (1.0f - d.pivot.x) * d.size.x;
    const float bottom = -d.pivot.y * d.size.y;
    const float top = (1.0f - d.pivot.y) * d.size.y;
    const Vec2 corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    float minX = INFINITY;
    float minY = INFINITY;
    float maxX = -INFINITY;
    float maxY = -INFINITY;
    for (const Vec2& c : corners) {
        const Vec2 p = c.rotated(d.rotation) + d.position;
        // Min and max over all four corners also restore the order of the sides when a negative
        // scale has swapped them.
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

void SpriteRenderer::collect(DrawList& list, DrawKey key, DrawContext& context) {
    resolveTexture(context.renderer, context.rendererSerial);
    SpriteDraw d = spriteDraw();
    d.texture = m_texture;
    list.addSprite(key, d);
}

void SpriteRenderer::reflect(ComponentBuilder<SpriteRenderer>& b) {
    b.field("sprite", &SpriteRenderer::m_sprite)
        .field("color", &SpriteRenderer::m_color)
        .field("size", &SpriteRenderer::m_size)
        .field("pixelsPerUnit", &SpriteRenderer::m_pixelsPerUnit)
        .field("pivot", &SpriteRenderer::m_pivot)
        .field("flipX", &SpriteRenderer::m_flipX)
        .field("flipY", &SpriteRenderer::m_flipY)
        .field("upright", &SpriteRenderer::m_upright)
        .field("materialColor", &SpriteRenderer::m_materialColor)
        .field("textureOffset", &SpriteRenderer::m_textureOffset);
    reflectSorting(b);
}

QV_REGISTER_COMPONENT(SpriteRenderer);

} // namespace qv
