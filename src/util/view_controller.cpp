#include "util/view_controller.h"

#include "platform/core/log.h"
#include "platform/render/camera.h"
#include "util/screen_queries.h"

namespace qv {

QV_REGISTER_COMPONENT(ViewController);

void ViewController::onCreate() {
    if (!claimInstance()) {
        return; // an earlier controller measures for everyone; this object is on its way out
    }
    Measure();
}

void ViewController::update() {
    if (VC() != this) {
        return;
    }
    const PixelSize screen = screenPixelSize(engine());
    if (static_cast<float>(screen.w) != mWidth || static_cast<float>(screen.h) != mHeight) {
        Measure();
    }
}

void ViewController::Measure() {
    Camera* camera = findTaggedCamera(engine(), "MainCamera");
    if (!camera) {
        // The screen is left unmeasured too, so the next frame tries again.
        if (!m_warnedNoCamera) {
            m_warnedNoCamera = true;
            logWarning(
                "UTIL: [ViewController] no camera tagged MainCamera; the view bounds keep their values");
        }
        return;
    }
    m_warnedNoCamera = false;
    const PixelSize screen = screenPixelSize(engine());
    mHeight = static_cast<float>(screen.h);
    mWidth = static_cast<float>(screen.w);
    m_boundHeight = camera->orthographicSize();
    m_boundWidth = screen.h > 0 ? mWidth / mHeight * m_boundHeight : 0.0f;
}

} // namespace qv
