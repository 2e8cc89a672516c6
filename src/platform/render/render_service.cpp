/*
 * Turns the engine's cameras, drawables and overlays into one finished frame. The engine calls
 * render, which picks a draw scale, has drawFrame do the drawing, then saves due screenshots,
 * presents and, soon after a scene load, frees idle textures. renderToImage shares drawFrame but
 * reads the pixels back instead. Within a frame, size and camera events go out before anything is
 * collected, so listeners can still affect what is drawn. Overlay callbacks may add or remove
 * overlays, and those edits wait in side lists until the pass ends.
 */
#include "platform/render/render_service.h"

#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/render/camera.h"
#include "platform/render/drawable.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#if QV_RENDER_WITH_PHYSICS
#include "platform/physics/physics_service.h"
#endif

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv {
namespace {

// The pictures and texts just let go leave holes inside the heap, and glibc keeps their pages
// until it is asked to give them back (Android's allocator releases them on its own schedule).
void renderServiceReturnFreedPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Incremented before it is returned, so the first serial is 1 and 0 never names a live service.
// The counter has no lock, which fits the main-thread rule of the service.
uint64_t nextSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

// Outline stroke of the physics debug draw, in pixels.
constexpr float kPhysicsOutlineWidth = 2.0f;

} // namespace

Result<std::unique_ptr<RenderService>> RenderService::create(const RenderServiceOptions& options) {
    Result<std::unique_ptr<Renderer>> renderer = Renderer::create(options.target);
    if (!renderer) {
        return makeError(renderer.error());
    }
    // Without folders of its own the renderer reads the installed asset source (the asset roots,
    // as the app set them, or a package).
    if (!options.assetRoots.empty()) {
        renderer.value()->setAssetRoots(options.assetRoots);
    }
    if (!options.rasterCacheDir.empty()) {
        renderer.value()->setRasterCacheDir(options.rasterCacheDir);
    }
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<RenderService>(new RenderService(std::move(renderer.value()), options));
}

Result<RenderService*> RenderService::install(Engine& engine, const RenderServiceOptions& options) {
    auto made = create(options);
    if (!made) {
        return makeError(made.error());
    }
    return &engine.addService(std::move(made.value()));
}

RenderService* RenderService::find(Engine& engine) { return engine.service<RenderService>(); }

RenderService* RenderService::find() { return Engine::hasCurrent() ? find(Engine::current()) : nullptr; }

// A density of zero or less falls back to 96, so screenDpi has a positive value to return when no
// display answers.
RenderService::RenderService(std::unique_ptr<Renderer> renderer, const RenderServiceOptions& options)
    : m_renderer(std::move(renderer)), m_serial(nextSerial()), m_clearColor(options.clearColor),
      m_offscreenDpi(options.offscreenDpi > 0.0f ? options.offscreenDpi : 96.0f),
      m_debugDrawPhysics(options.debugDrawPhysics), m_sketchUnseenFrames(options.sketchUnseenFrames) {}

RenderService::~RenderService() = default;

TargetKind RenderService::targetKind() const { return m_renderer->target().kind(); }

PixelSize RenderService::screenSize() const { return m_renderer->pixelSize(); }

PixelSize RenderService::windowSize() const { return m_renderer->target().windowSize(); }

float RenderService::screenDpi() const {
    SDL_Window* window = m_renderer->target().sdlWindow();
    if (window == nullptr) {
        return m_offscreenDpi;
    }
    float ddpi = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(window);
    // Only the diagonal density is asked for; SDL accepts null for the horizontal and vertical
    // ones. A negative display index means SDL could not place the window.
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0.0f) {
        return ddpi;
    }
    return m_offscreenDpi;
}

// Repeats the test in screenDpi, so it is true exactly when that method returns the display's own
// value. Change the two together.
bool RenderService::isScreenDpiReported() const {
    SDL_Window* window = m_renderer->target().sdlWindow();
    if (window == nullptr) {
        return false;
    }
    float ddpi = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(window);
    return display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0.0f;
}

// --- Overlays ----------------------------------------------------------------------------------

void RenderService::insertOverlay(Overlay overlay) {
    // Kept sorted by order, then id (the order they were added in).
    auto at = std::upper_bound(m_overlays.begin(), m_overlays.end(), overlay,
                               [](const Overlay& a, const Overlay& b) {
                                   // Ids grow with every add, so no two overlays compare equal.
                                   // With (order, id) pairs (0,1), (0,3), (5,2), a new (0,4) lands
                                   // between (0,3) and (5,2).
                                   return a.order != b.order ? a.order < b.order : a.id < b.id;
                               });
    m_overlays.insert(at, std::move(overlay));
}

int RenderService::addOverlay(std::function<void(Renderer&)> draw, int order) {
    Overlay overlay{m_nextOverlayId++, order, std::move(draw)};
    const int id = overlay.id;
    // drawFrame is iterating m_overlays at this point, and an insert could reallocate it under the
    // loop. The new overlay is parked and merged after the pass, though its id is valid at once.
    if (m_drawingOverlays) {
        m_overlaysAdded.push_back(std::move(overlay));
        return id;
    }
    insertOverlay(std::move(overlay));
    return id;
}

bool RenderService::removeOverlay(int id) {
    if (id <= 0) {
        return false;
    }
    // Erasing now would break the running loop and could destroy the very callback that is
    // executing. The id is queued instead, and drawFrame skips a queued overlay it has not reached
    // yet.
    if (m_drawingOverlays) {
        const bool known = std::any_of(m_overlays.begin(), m_overlays.end(),
                                       [id](const Overlay& o) { return o.id == id; }) ||
                           std::any_of(m_overlaysAdded.begin(), m_overlaysAdded.end(),
                                       [id](const Overlay& o) { return o.id == id; });
        if (known) {
            m_overlaysRemoved.push_back(id);
        }
        return known;
    }
    return std::erase_if(m_overlays, [id](const Overlay& o) { return o.id == id; }) > 0;
}

// Pending edits are counted while overlays are drawn. Outside that pass both side lists are empty
// and this is the size of m_overlays.
size_t RenderService::overlayCount() const {
    return m_overlays.size() + m_overlaysAdded.size() - m_overlaysRemoved.size();
}

// --- Screenshots -------------------------------------------------------------------------------

void RenderService::requestScreenshot(std::string path) { m_screenshotRequests.push_back(std::move(path)); }

// A zero countdown makes the next frame due. The file index is not reset, so a second series
// continues the numbering of the first.
void RenderService::setScreenshotEvery(int k, std::string dir) {
    m_seriesEvery = k > 0 ? k : 0;
    m_seriesDir = std::move(dir);
    m_seriesCountdown = 0;
}

void RenderService::takeScreenshots() {
    std::vector<std::string> paths = std::move(m_screenshotRequests);
    m_screenshotRequests.clear();
    if (m_seriesEvery > 0) {
        // With k = 3 the countdown is set to 3 and drops to 2 on the saved frame, then to 1 and 0
        // on the next two, so frames 0, 3, 6 are saved.
        if (m_seriesCountdown == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%05d.png", m_seriesIndex);
            paths.push_back((std::filesystem::path(m_seriesDir) / name).string());
            ++m_seriesIndex;
            m_seriesCountdown = m_seriesEvery;
        }
        --m_seriesCountdown;
    }
    for (const std::string& path : paths) {
        Status saved = m_renderer->saveScreenshot(path);
        if (!saved) {
            logError(saved.error());
            // Only failures are stored; a later success leaves the last error in place.
            m_lastScreenshotStatus = saved;
        }
    }
}

// --- Frame -------------------------------------------------------------------------------------

void RenderService::updateMainCamera(Engine& engine) {
    Camera* main = Camera::main(engine);
    if (main == nullptr) {
        // Forgetting the view makes the next main camera count as changed, even if its view equals
        // the old one.
        m_mainView.reset();
        return;
    }
    const CameraView view = main->view();
    // Only position, size and viewport decide whether the event is raised. A change in another
    // field, such as clear, is stored silently.
    const bool changed = !m_mainView || m_mainView->position != view.position ||
                         m_mainView->orthographicSize != view.orthographicSize ||
                         m_mainView->viewport != view.viewport;
    // Stored before raising, so a listener that reads mainCameraView already gets the new view.
    m_mainView = view;
    if (changed) {
        mainCameraChanged.raise(view);
    }
}

void RenderService::sceneLoaded(Engine& engine, Scene& /*scene*/) {
    // Input converts the first frame's touches with the new scene's camera, not the last one's.
    updateMainCamera(engine);
    // A few frames into the new scene, the pictures only the last one drew are let go.
    m_releaseIdleAfter = m_framesDrawn + kSceneSettleFrames;
}

void RenderService::appEvent(Engine& /*engine*/, AppEvent event) {
    if (event == AppEvent::LowMemory) {
        m_renderer->releaseTextureRasters();
        m_renderer->releaseTextTextures();
        renderServiceReturnFreedPages();
    }
}

void RenderService::drawFrame(Engine& engine) {
    Renderer& r = *m_renderer;
    r.beginFrame();
    const PixelSize size = r.pixelSize();
    // m_lastSize starts at 0 x 0, so the first frame raises the event too. It comes before the
    // cameras are read, so a camera adjusted by a listener is drawn adjusted in this same frame.
    if (size != m_lastSize) {
        m_lastSize = size;
        screenResized.raise(size);
    }
    updateMainCamera(engine);
    Camera::allCameras(engine, m_cameras);
    const std::vector<Camera*>& cameras = m_cameras;
    // The first camera usually fills the whole target itself; filling it twice costs a
    // full-screen pass on the software renderer.
    const bool firstCoversAll =
        !cameras.empty() && cameras.front()->clears() &&
        viewportPixels(cameras.front()->view(), size) == PixelViewport{0, 0, size.w, size.h};
    if (!firstCoversAll) {
        r.clear(m_clearColor);
    }

    // Collected once; every camera draws the same sorted list through its own mask.
    m_drawList.clear();
    DrawContext context{r, m_serial};
    // A copy: a drawable's collect must not be able to change the list being walked.
    m_drawables.assign(Drawable::enabledDrawables().begin(), Drawable::enabledDrawables().end());
    for (Drawable* d : m_drawables) {
        // The list of enabled drawables is not kept per engine, so those belonging to another
        // engine are passed over.
        if (&d->engine() == &engine) {
            d->collect(m_drawList, d->drawKey(), context);
        }
    }

    for (Camera* camera : cameras) {
        m_drawList.render(r, camera->view(), camera->cullingMask());
    }
    const CameraView* outlineView = m_mainView ? &*m_mainView : nullptr;
    std::optional<CameraView> fallback;
    // Without a main camera the outlines go through the first camera. The optional keeps that view
    // alive for the pointer until the outlines are drawn.
    if (outlineView == nullptr && !cameras.empty()) {
        fallback = cameras.front()->view();
        outlineView = &*fallback;
    }
    drawPhysicsOutlines(engine, outlineView);

    r.beginScreen();
    m_drawingOverlays = true;
    for (const Overlay& overlay : m_overlays) {
        if (std::find(m_overlaysRemoved.begin(), m_overlaysRemoved.end(), overlay.id) ==
            m_overlaysRemoved.end()) {
            overlay.draw(r);
            r.beginScreen(); // an overlay that entered a camera leaves the next one in screen space
        }
    }
    m_drawingOverlays = false;
    // Removals run before the merge and search both lists, so an overlay added and removed within
    // one pass never reaches m_overlays.
    for (int id : m_overlaysRemoved) {
        std::erase_if(m_overlays, [id](const Overlay& o) { return o.id == id; });
        std::erase_if(m_overlaysAdded, [id](const Overlay& o) { return o.id == id; });
    }
    m_overlaysRemoved.clear();
    std::vector<Overlay> added = std::move(m_overlaysAdded);
    m_overlaysAdded.clear();
    for (Overlay& o : added) {
        insertOverlay(std::move(o));
    }
    ++m_framesDrawn;
}

void RenderService::drawPhysicsOutlines(Engine& engine, const CameraView* view) {
#if QV_RENDER_WITH_PHYSICS
    PhysicsService* physics = engine.service<PhysicsService>();
    if (physics == nullptr || view == nullptr || !(m_debugDrawPhysics || physics->isDebugDrawEnabled())) {
        return;
    }
    CameraView over = *view;
    // Entering the view with clearing on would wipe the scene just drawn in that viewport.
    over.clear = false;
    m_renderer->beginCamera(over);
    for (const DebugShape& shape : physics->debugShapes()) {
        m_renderer->drawPolyline(shape.points, shape.closed, kPhysicsOutlineWidth, shape.color);
    }
#else
    (void)engine;
    (void)view;
#endif
}

// Asked before the frame is drawn, so its conditions must match those takeScreenshots applies
// afterwards; otherwise a saved picture could come out as a sketch.
bool RenderService::frameIsSaved() const {
    return !m_screenshotRequests.empty() || (m_seriesEvery > 0 && m_seriesCountdown == 0);
}

void RenderService::setDrawScale(float scale) {
    // The exact float comparison is enough because callers pass only the constants 1 and
    // kSketchScale.
    if (scale != m_drawScale) {
        m_drawScale = scale;
        m_renderer->target().setDrawScale(scale);
    }
}

void RenderService::render(Engine& engine) {
    // At 1/16 scale a 540 x 960 target fills an area of about 34 x 60 pixels, roughly 1/256 of the
    // whole.
    const bool sketch = m_sketchUnseenFrames && targetKind() == TargetKind::Offscreen && !frameIsSaved();
    setDrawScale(sketch ? kSketchScale : 1.0f);
    drawFrame(engine);
    // Must precede present, since SDL treats the back buffer's contents as invalid after
    // presenting.
    takeScreenshots();
    m_renderer->present();
    // A scene loaded at frame count 100 sets the mark to 103. drawFrame has already counted this
    // frame, so the third one after the load does the release, once, and -1 disarms it.
    if (m_releaseIdleAfter >= 0 && m_framesDrawn >= m_releaseIdleAfter) {
        m_releaseIdleAfter = -1;
        m_renderer->releaseIdleTextureRasters(kSceneSettleFrames);
        m_renderer->releaseIdleText(kSceneSettleFrames);
        renderServiceReturnFreedPages();
    }
}

// Restores full scale first, as the last render may have been a sketch. Events, overlays and the
// frame count advance as usual, while screenshot requests and the series countdown stay untouched.
Result<Image> RenderService::renderToImage(Engine& engine) {
    setDrawScale(1.0f);
    drawFrame(engine);
    return m_renderer->readPixels();
}

} // namespace qv
