/*
 * Turns a camera's orthographic size and aspect into line segments and draws them through a render
 * overlay. onEnable registers a callback with the render service; each call reaches draw, which
 * picks the camera, begins a pass with its view and issues the lines from gridLines. currentLines
 * makes the same camera choice and calculation without drawing. The service pointer, serial and id
 * stored by onEnable are what onDisable needs to take the callback out again.
 */
#include "util/debug_grid.h"

#include "platform/render/camera.h"
#include "platform/render/render_service.h"
#include "platform/render/renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "util/screen_queries.h"

#include <cmath>

namespace qv {

QV_REGISTER_COMPONENT(DebugGrid);

void DebugGrid::reflect(ComponentBuilder<DebugGrid>& b) {
    b.field("mGridOn", &DebugGrid::mGridOn)
        .field("LineColour", &DebugGrid::LineColour)
        .field("AxisColour", &DebugGrid::AxisColour);
}

// Floor after adding a half sends negative halves up too: -1.5 gives floor(-1.0) = -1, where
// std::round would give -2.
int DebugGrid::roundHalfUp(float x) { return static_cast<int>(std::floor(x + 0.5f)); }

std::vector<GridLine> DebugGrid::gridLines(float orthographicSize, float aspect, Color lineColour,
                                           Color axisColour) {
    const float h = orthographicSize;
    const float w = orthographicSize * aspect;
    std::vector<GridLine> lines;
    // With h = 5 this is 5, so i runs 1 to 4 and yields eight horizontal lines; below h = 1.5 the
    // loop adds none.
    const int rows = roundHalfUp(h);
    for (int i = 1; i < rows; ++i) {
        const auto y = static_cast<float>(i);
        lines.push_back(GridLine{Vec2{-w, y}, Vec2{w, y}, lineColour});
        lines.push_back(GridLine{Vec2{-w, -y}, Vec2{w, -y}, lineColour});
    }
    const int columns = roundHalfUp(w);
    for (int i = 1; i < columns; ++i) {
        const auto x = static_cast<float>(i);
        lines.push_back(GridLine{Vec2{x, -h}, Vec2{x, h}, lineColour});
        lines.push_back(GridLine{Vec2{-x, -h}, Vec2{-x, h}, lineColour});
    }
    // The axes go in last so that they are drawn over the grid lines they cross.
    lines.push_back(GridLine{Vec2{0.0f, -h}, Vec2{0.0f, h}, axisColour});
    lines.push_back(GridLine{Vec2{-w, 0.0f}, Vec2{w, 0.0f}, axisColour});
    return lines;
}

Camera* DebugGrid::camera() const {
    // A camera on this object that is switched off is passed over in favour of the tagged one.
    if (Camera* own = getComponent<Camera>(); own && own->isActiveAndEnabled()) {
        return own;
    }
    return findTaggedCamera(engine(), "MainCamera");
}

std::vector<GridLine> DebugGrid::currentLines() const {
    const Camera* cam = mGridOn ? camera() : nullptr;
    if (!cam) {
        return {};
    }
    return gridLines(cam->orthographicSize(), cam->aspect(), LineColour, AxisColour);
}

void DebugGrid::onCreate() { mLineMat = LineMaterial{"Debug/RGBLine", LineColour}; }

void DebugGrid::draw(Renderer& renderer) {
    const Camera* cam = mGridOn ? camera() : nullptr;
    if (!cam) {
        return;
    }
    mLineMat.LineColour = LineColour;
    CameraView view = cam->view();
    view.clear = false; // over the picture the camera drew, not instead of it
    renderer.beginCamera(view);
    for (const GridLine& line :
         gridLines(view.orthographicSize, cam->aspect(), mLineMat.LineColour, AxisColour)) {
        renderer.drawLine(line.from, line.to, 1.0f, line.colour);
    }
}

void DebugGrid::onEnable() {
    RenderService* service = RenderService::find(engine());
    if (!service) {
        return;
    }
    // The callback holds a handle instead of `this`, so a call after the grid is gone draws
    // nothing.
    Ref<DebugGrid> self = ref<DebugGrid>();
    m_overlayService = service;
    m_overlaySerial = service->serial();
    m_overlayId = service->addOverlay(
        [self](Renderer& renderer) {
            if (DebugGrid* grid = self.get()) {
                grid->draw(renderer);
            }
        },
        kOverlayOrder);
}

void DebugGrid::onDisable() {
    RenderService* service = RenderService::find(engine());
    // An id of 0 means no overlay was added. The serial is compared as well as the pointer because
    // a later service could occupy the same address, and the id belongs only to the one that
    // issued it.
    if (m_overlayId != 0 && service != nullptr && service == m_overlayService &&
        service->serial() == m_overlaySerial) {
        service->removeOverlay(m_overlayId);
    }
    m_overlayService = nullptr;
    m_overlayId = 0;
}

} // namespace qv
