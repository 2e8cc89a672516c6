#include "util/screen_manager.h"

#include "platform/core/log.h"
#include "util/screen_queries.h"

#include <string>

namespace qv {

QV_REGISTER_COMPONENT(ScreenManager);

void ScreenManager::reflect(ComponentBuilder<ScreenManager>& b) {
    b.field("width", &ScreenManager::width).field("height", &ScreenManager::height);
}

void ScreenManager::onCreate() {
    // A later copy's object is on its way out; the first one keeps fitting the screen.
    (void)claimInstance();
}

void ScreenManager::onStart() {
    if (CCAS() != this) {
        return;
    }
    findCameras();
    ApplyScreenBounds();
}

void ScreenManager::update() {
    if (CCAS() != this) {
        return;
    }
    if (!mainCamera) {
        // The cameras belong to the scenes; this component outlives them.
        findCameras();
        if (!mainCamera) {
            return;
        }
    }
    if (mainCamera->viewport() != rect) {
        ApplyScreenBounds();
        logInfo("Update Read");
        return;
    }
    // A window that was resized keeps the old viewport but needs new bars.
    const PixelSize screen = screenPixelSize(engine());
    if (static_cast<float>(screen.w) != mWidth || static_cast<float>(screen.h) != mHeight) {
        ApplyScreenBounds();
    }
}

void ScreenManager::findCameras() {
    mainCamera = Ref<Camera>(findTaggedCamera(engine(), "MainCamera"));
    backgroundCamera = Ref<Camera>(findTaggedCamera(engine(), "BackgroundCamera"));
    if (!mainCamera && !m_warnedNoCamera) {
        m_warnedNoCamera = true;
        logWarning("UTIL: [ScreenManager] no camera tagged MainCamera; the viewport is left as it is");
    }
    if (mainCamera) {
        m_warnedNoCamera = false;
    }
}

void ScreenManager::ApplyScreenBounds() {
    if (!(width > 0.0f) || !(height > 0.0f)) {
        if (!m_warnedBadAspect) {
            m_warnedBadAspect = true;
            logError("UTIL: [ScreenManager] width and height must both be positive (got " +
                     std::to_string(width) + " x " + std::to_string(height) +
                     "); the viewport is left as it is");
        }
        return;
    }
    const PixelSize screen = screenPixelSize(engine());
    if (screen.w <= 0 || screen.h <= 0) {
        return;
    }
    mHeight = static_cast<float>(screen.h);
    mWidth = static_cast<float>(screen.w);
    targetaspect = width / height;
    windowaspect = mWidth / mHeight;
    scaleheight = windowaspect / targetaspect;

    if (scaleheight < 1.0f) {
        rect = Rect{0.0f, (1.0f - scaleheight) / 2.0f, 1.0f, scaleheight};
    } else {
        scalewidth = 1.0f / scaleheight;
        rect = Rect{(1.0f - scalewidth) / 2.0f, 0.0f, scalewidth, 1.0f};
    }
    if (Camera* main = mainCamera.get()) {
        main->setViewport(rect);
    }
    if (Camera* background = backgroundCamera.get()) {
        // Pixel counts as fractions: far beyond 1, so the viewport is clipped to the whole screen.
        const Rect current = background->viewport();
        background->setViewport(Rect{current.x, current.y, mWidth, mHeight});
    }
}

} // namespace qv
