#pragma once

#include "platform/core/math.h"
#include "platform/render/drawable.h"
#include "platform/render/render_types.h"
#include "platform/scene/colorable.h"

#include <cstdint>
#include <string>

namespace qv {

/// Draws a picture (assets/sprites/<name>.svg or .png) as a quad at its object's world position,
/// turned by its world rotation and sized by its lossy scale. A missing picture draws the checker
/// and warns once.
///
/// Authored fields: "sprite" (asset name, e.g. "demo/key"; empty draws a plain quad of the
/// colour), "color" (tint with alpha; what `Colorable` drives), "size" (world units before
/// scale; [0, 0], the default, takes the picture's size over "pixelsPerUnit"), "pixelsPerUnit"
/// (100), "pivot" (fractions from the bottom-left, [0.5, 0.5]), "flipX", "flipY",
/// "materialColor" (multiplies the tint; the material's colour of the screen-fitting code),
/// "textureOffset" (scrolls the picture inside the quad, wrapping, in fractions of it: x right,
/// y up), "upright" (false: when set the picture is drawn unturned whatever its object's world
/// rotation; it still moves with its object, e.g. a sign on a piece that turns), "sortingLayer",
/// "sortingOrder".
class SpriteRenderer : public Drawable, public Colorable {
public:
    [[nodiscard]] const std::string& sprite() const { return m_sprite; }
    void setSprite(std::string name);

    /// The tint, alpha included.
    [[nodiscard]] Color color() const override { return m_color; }
    void setColor(Color color) override { m_color = color; }
    [[nodiscard]] Color materialColor() const { return m_materialColor; }
    void setMaterialColor(Color color) { m_materialColor = color; }
    /// Tint times material colour, channel by channel: what the picture is multiplied with.
    [[nodiscard]] Color effectiveColor() const;

    /// The authored size in world units before scale ([0, 0]: from the picture).
    [[nodiscard]] Vec2 size() const { return m_size; }
    void setSize(Vec2 size) { m_size = size; }
    [[nodiscard]] float pixelsPerUnit() const { return m_pixelsPerUnit; }
    void setPixelsPerUnit(float ppu) { m_pixelsPerUnit = ppu; }
    /// The size before scale that is drawn: `size`, or the picture's pixels over pixelsPerUnit. A
    /// picture not known yet is looked up through the render service; without one, or with no
    /// picture, it is 1 x 1.
    [[nodiscard]] Vec2 localSize() const;
    /// `localSize` times the transform's lossy scale (negative parts mirror).
    [[nodiscard]] Vec2 worldSize() const;

    [[nodiscard]] Vec2 pivot() const { return m_pivot; }
    void setPivot(Vec2 pivot) { m_pivot = pivot; }
    [[nodiscard]] bool flipX() const { return m_flipX; }
    void setFlipX(bool flip) { m_flipX = flip; }
    [[nodiscard]] bool flipY() const { return m_flipY; }
    void setFlipY(bool flip) { m_flipY = flip; }
    /// Drawn unturned whatever the world rotation.
    [[nodiscard]] bool upright() const { return m_upright; }
    void setUpright(bool upright) { m_upright = upright; }
    [[nodiscard]] Vec2 textureOffset() const { return m_textureOffset; }
    void setTextureOffset(Vec2 offset) { m_textureOffset = offset; }

    /// The axis-aligned world rectangle the turned quad covers (x, y its lower-left corner).
    [[nodiscard]] Rect bounds() const;
    /// The quad as the renderer draws it this frame (texture handle left empty).
    [[nodiscard]] SpriteDraw spriteDraw() const;

    void collect(DrawList& list, DrawKey key, DrawContext& context) override;

    static void reflect(ComponentBuilder<SpriteRenderer>& b);

private:
    /// Resolves the picture on `renderer` when the name or the renderer changed.
    void resolveTexture(Renderer& renderer, uint64_t serial) const;

    std::string m_sprite;
    Color m_color;
    Vec2 m_size;
    float m_pixelsPerUnit = 100.0f;
    Vec2 m_pivot{0.5f, 0.5f};
    bool m_flipX = false;
    bool m_flipY = false;
    bool m_upright = false;
    Color m_materialColor;
    Vec2 m_textureOffset;

    // The picture as last resolved; the name it was resolved for tells when "sprite" changed
    // (also when the loader wrote the field directly).
    mutable TextureHandle m_texture;
    mutable std::string m_resolvedName;
    mutable uint64_t m_resolvedSerial = 0;
    mutable PixelSize m_pictureSize;
};

} // namespace qv
