#pragma once

#include "platform/render/render_types.h"
#include "platform/ui/graphic.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ui {

/// How much of an image is shown.
enum class FillMethod {
    /// The whole picture.
    None = 0,
    /// A part of the width from the fill origin (0 left, 1 right).
    Horizontal = 1,
    /// A part of the height from the fill origin (0 bottom, 1 top).
    Vertical = 2,
    /// A sector swept around the centre from the fill origin (0 bottom, 1 right, 2 top, 3 left),
    /// clockwise or not; a full turn is fill amount 1. The sweep is angular in the rectangle's own
    /// square frame, so a quarter fill covers exactly a quarter of the rectangle.
    Radial360 = 3,
};

/// One textured part of an image, in target pixels.
struct ImagePiece {
    /// Where it is drawn: x, y the top-left corner, y down.
    Rect pixels;
    /// The part of the picture: its own pixels, x, y the top-left corner as in image files.
    Rect source;
    /// True for a slice corner or a simple picture: drawn as a sprite, rasterised for its on-screen
    /// size. False for stretched slice edges and the centre: drawn from the picture's 1:1 raster
    /// (`Renderer::drawStretched`).
    bool crisp = true;
};

/// The pieces of a picture of `picture` pixels drawn into `pixels`: one piece, or nine when
/// `border` (picture pixels, the same on every side) is positive. The corners take `borderPixels`
/// target pixels each way (shrunk to fit when the rectangle is smaller than two of them), the
/// edges and centre stretch. Piece edges are whole pixels, so neighbours never leave a seam.
[[nodiscard]] std::vector<ImagePiece> slicePieces(const Rect& pixels, PixelSize picture, float border,
                                                  float borderPixels);
/// The same pieces into `out` (cleared first), so a caller drawing every frame can keep its storage.
void slicePieces(std::vector<ImagePiece>& out, const Rect& pixels, PixelSize picture, float border,
                 float borderPixels);
/// Cuts pieces to `clip` (target pixels), taking the matching part of each source.
[[nodiscard]] std::vector<ImagePiece> clipPieces(const std::vector<ImagePiece>& pieces, const Rect& clip);
/// The same cut in place: pieces wholly outside `clip` are dropped.
void clipPieces(std::vector<ImagePiece>& pieces, const Rect& clip);
/// The part of `pixels` a horizontal or vertical fill shows (`origin` as in `FillMethod`).
[[nodiscard]] Rect fillRect(const Rect& pixels, FillMethod method, float amount, int origin);
/// The radial fill as triangles in the unit square (x right, y up, (0.5, 0.5) the centre), three
/// points a triangle. Empty for an amount of 0 or less; the two triangles of the whole square for 1
/// or more.
[[nodiscard]] std::vector<Vec2> radialFillTriangles(float amount, int origin, bool clockwise);

/// A UI picture: a sprite (assets/sprites/<name>.svg or .png) or, without one, a plain rectangle of
/// its colour, tinted by its colour; optionally sliced (nine pieces, corners kept at their size,
/// for rounded panels and buttons of any shape), kept at its aspect, or partly filled.
///
/// Authored fields: "sprite" (empty: plain colour), "color", "raycastTarget" (true),
/// "preserveAspect" (false: fits the picture inside the rectangle, centred), "sliceBorder" (picture
/// pixels, 0: no slicing), "sliceScale" (canvas units per picture pixel of the border, 1),
/// "fillMethod" (enum `FillMethod`, 0), "fillAmount" (0..1, 1), "fillOrigin" (0), "fillClockwise"
/// (true). A horizontal or vertical fill cuts a plain or whole picture at the fill line; a sliced
/// picture is instead laid into the filled part, so a rounded progress bar keeps its rounded end.
/// A radial fill and a kept aspect draw the picture unsliced. A radial fill of a picture draws its
/// whole quarters as crisp sprite pieces and the quarter being swept from the picture's 1:1 raster
/// (the renderer's textured triangles), which is a little softer at sizes far from 1:1.
///
/// Operations for data: "SetFillAmount" (float), "SetSprite" (string).
class Image : public Graphic {
public:
    Image() : Graphic(true) {}

    [[nodiscard]] const std::string& sprite() const { return m_sprite; }
    void setSprite(std::string name) { m_sprite = std::move(name); }
    [[nodiscard]] bool preserveAspect() const { return m_preserveAspect; }
    void setPreserveAspect(bool keep) { m_preserveAspect = keep; }
    [[nodiscard]] float sliceBorder() const { return m_sliceBorder; }
    void setSliceBorder(float pictureUnits) { m_sliceBorder = pictureUnits; }
    [[nodiscard]] float sliceScale() const { return m_sliceScale; }
    void setSliceScale(float scale) { m_sliceScale = scale; }

    [[nodiscard]] FillMethod fillMethod() const { return m_fillMethod; }
    void setFillMethod(FillMethod method) { m_fillMethod = method; }
    /// 0..1; values outside are clamped.
    [[nodiscard]] float fillAmount() const { return m_fillAmount; }
    void setFillAmount(float amount);
    [[nodiscard]] int fillOrigin() const { return m_fillOrigin; }
    void setFillOrigin(int origin) { m_fillOrigin = origin; }
    [[nodiscard]] bool fillClockwise() const { return m_fillClockwise; }
    void setFillClockwise(bool clockwise) { m_fillClockwise = clockwise; }

    void draw(const UIDrawContext& context) override;

    static void reflect(ComponentBuilder<Image>& b);

protected:
    /// The fields of an image (all but "raycastTarget") for types built on it.
    template <class T> static void reflectImage(ComponentBuilder<T>& b) {
        b.field("sprite", static_cast<std::string T::*>(&Image::m_sprite))
            .field("color", static_cast<Color T::*>(&Image::m_color))
            .field("preserveAspect", static_cast<bool T::*>(&Image::m_preserveAspect))
            .field("sliceBorder", static_cast<float T::*>(&Image::m_sliceBorder))
            .field("sliceScale", static_cast<float T::*>(&Image::m_sliceScale))
            .field("fillMethod", static_cast<FillMethod T::*>(&Image::m_fillMethod))
            .field("fillAmount", static_cast<float T::*>(&Image::m_fillAmount))
            .field("fillOrigin", static_cast<int T::*>(&Image::m_fillOrigin))
            .field("fillClockwise", static_cast<bool T::*>(&Image::m_fillClockwise));
        b.op("SetFillAmount", static_cast<void (T::*)(float)>(&Image::setFillAmount))
            .op("SetSprite", static_cast<void (T::*)(std::string)>(&Image::setSprite));
    }

private:
    void drawPieces(const UIDrawContext& context, const std::vector<ImagePiece>& pieces,
                    TextureHandle texture, Color color);
    void drawRadial(const UIDrawContext& context, const Rect& pixels, TextureHandle texture,
                    PixelSize picture, Color color);

    std::string m_sprite;
    bool m_preserveAspect = false;
    float m_sliceBorder = 0.0f;
    float m_sliceScale = 1.0f;
    FillMethod m_fillMethod = FillMethod::None;
    float m_fillAmount = 1.0f;
    int m_fillOrigin = 0;
    bool m_fillClockwise = true;
    // Scratch storage for the pieces, sector and triangles drawn each frame.
    std::vector<ImagePiece> m_pieces;
    std::vector<Vec2> m_sector;
    std::vector<Vertex> m_vertices;
    // The picture's handle, for the sprite name and renderer it was looked up with.
    TextureHandle m_texture;
    uint64_t m_textureRenderer = 0; // `Renderer::instanceId`, 0 before the first lookup

    std::string m_textureSprite;
};

} // namespace qv::ui
