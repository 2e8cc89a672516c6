#pragma once

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>
#include <vector>

namespace qv {

class Camera;
class Renderer;
class RenderService;

/// What the grid draws its lines with. Our renderer has no shaders: a line material is just the
/// colour its lines are drawn in, `LineColour`, under the name of the shader it stands for.
struct LineMaterial {
    /// Always "Debug/RGBLine" for the grid's material.
    std::string shader;
    /// The material's colour property "LineColour": the colour of the grid's lines.
    Color LineColour;
};

/// One line of the grid in world units.
struct GridLine {
    Vec2 from;
    Vec2 to;
    Color colour;
};

/// Draws a unit grid and the two axes over the picture of a camera, after the camera has drawn
/// (and below the UI), when `mGridOn` is set. The camera is the one on the grid's object, else the
/// main camera ("MainCamera").
///
/// With w = the camera's orthographic size times its aspect and h = its orthographic size, the
/// lines run, in world coordinates about the origin: at y = +i and -i for i = 1 up to, but not
/// including, round-half-up(h), from x = -w to w; at x = +i and -i for i = 1 up to, but not
/// including, round-half-up(w), from y = -h to h; all in `LineColour`. Then the axes x = 0 and
/// y = 0 in `AxisColour`. Lines are 1 pixel wide.
///
/// At creation it makes `mLineMat` from the shader "Debug/RGBLine"; its "LineColour" follows the
/// grid's `LineColour` each time the grid is drawn.
///
/// Authored fields: "mGridOn" (false), "LineColour" (white at alpha 0.25), "AxisColour" (white at
/// alpha 0.8).
class DebugGrid : public Component {
public:
    /// Draws after every camera, under the UI canvases (whose orders are small numbers).
    static constexpr int kOverlayOrder = -1000000;

    bool mGridOn = false;
    Color LineColour{1.0f, 1.0f, 1.0f, 0.25f};
    Color AxisColour{1.0f, 1.0f, 1.0f, 0.8f};
    LineMaterial mLineMat;

    /// round-half-up(x): the nearest whole number, halves going up (2.5 gives 3, -2.5 gives -2).
    [[nodiscard]] static int roundHalfUp(float x);
    /// The lines for a camera of `orthographicSize` and `aspect`: the grid lines in `lineColour`
    /// first (horizontal, then vertical, each +i before -i), then the x = 0 and y = 0 axes.
    [[nodiscard]] static std::vector<GridLine> gridLines(float orthographicSize, float aspect,
                                                         Color lineColour, Color axisColour);
    /// The camera the grid draws over, or nullptr.
    [[nodiscard]] Camera* camera() const;
    /// The lines it draws this frame: none while `mGridOn` is off or without a camera.
    [[nodiscard]] std::vector<GridLine> currentLines() const;

    /// Draws the lines through the camera (what its overlay does every frame).
    void draw(Renderer& renderer);

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

    static void reflect(ComponentBuilder<DebugGrid>& b);

private:
    RenderService* m_overlayService = nullptr;
    uint64_t m_overlaySerial = 0;
    int m_overlayId = 0;
};

} // namespace qv
