#pragma once

#include "platform/core/event.h"
#include "platform/core/result.h"
#include "platform/render/camera_view.h"
#include "platform/render/draw_list.h"
#include "platform/render/renderer.h"
#include "platform/scene/service.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class Camera;
class Drawable;
class Engine;

/// How the render service opens its target.
struct RenderServiceOptions {
    /// Window or off-screen, size (points for a window, pixels off-screen), title, vsync,
    /// resizable, high-DPI. Defaults: off-screen 540 x 960.
    RenderTargetOptions target;
    /// Draw the physics colliders' outlines over every frame (see `setDebugDrawPhysics`).
    bool debugDrawPhysics = false;
    /// Folders searched for sprites/ and fonts/; empty keeps the renderer's defaults.
    std::vector<std::string> assetRoots;
    /// Filled over the whole target before the cameras draw: what shows outside every viewport
    /// (the letterbox bars).
    Color clearColor = Color::black();
    /// Density reported for an off-screen target (windows ask the display).
    float offscreenDpi = 96.0f;
    /// Off-screen only: see `setSketchUnseenFrames`.
    bool sketchUnseenFrames = false;
    /// Folder keeping SVG rasters between runs (`Renderer::setRasterCacheDir`); empty: none, every
    /// picture is rasterised from its file.
    std::filesystem::path rasterCacheDir;
};

/// Draws the frame: owns the `Renderer` (and through it the window or off-screen surface), the
/// cameras' and drawables' frame, screen-space overlays (the UI canvas) and screenshots.
/// Install once, after input and physics: `RenderService::install(engine, options)`.
///
/// `render` (called by the engine at the end of every frame):
///   begin frame -> fill with `clearColor` -> for each active, enabled `Camera` by depth (ties: the
///   order the cameras were created): enter its view (clearing its viewport when it clears) and
///   draw the enabled drawables (sprites, shapes, lines, particles) on a layer in its culling
///   mask, sorted by sorting layer, then order in layer, then creation order -> physics outlines
///   through the main camera when switched on -> overlays in screen space by order (ties: the
///   order they were added) -> screenshots -> present.
/// The target's size is read again every frame, so a resized window simply draws bigger. This
/// service reads no events: input owns SDL's event queue. Main thread only.
class RenderService : public Service {
public:
    /// Opens the target. The error says why (no video driver, no renderer).
    [[nodiscard]] static Result<std::unique_ptr<RenderService>>
    create(const RenderServiceOptions& options = {});
    /// `create`, then `engine.addService`. Returns the installed service.
    [[nodiscard]] static Result<RenderService*> install(Engine& engine,
                                                        const RenderServiceOptions& options = {});
    /// The engine's render service, or nullptr when none was installed.
    [[nodiscard]] static RenderService* find(Engine& engine);
    /// `find(Engine::current())`; nullptr without a current engine.
    [[nodiscard]] static RenderService* find();

    ~RenderService() override;
    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    /// The renderer: textures, text measuring, drawing inside an overlay. Lives as long as the
    /// service.
    [[nodiscard]] Renderer& renderer() { return *m_renderer; }
    [[nodiscard]] const Renderer& renderer() const { return *m_renderer; }
    [[nodiscard]] RenderTarget& target() { return m_renderer->target(); }
    [[nodiscard]] TargetKind targetKind() const;

    // --- Screen -----------------------------------------------------------------------------------
    /// The drawable's size in pixels, read live (a resized window, a high-DPI display).
    [[nodiscard]] PixelSize screenSize() const;
    /// A window's size in points (the unit of SDL's pointer events); the pixel size off-screen.
    [[nodiscard]] PixelSize windowSize() const;
    /// Dots per inch of the display the window is on; `offscreenDpi` off-screen or when the
    /// platform does not say (`isScreenDpiReported` is then false).
    [[nodiscard]] float screenDpi() const;
    [[nodiscard]] bool isScreenDpiReported() const;
    /// Raised from `render` when the drawable's size differs from the previous frame's (and on the
    /// first frame), with the new size.
    Event<PixelSize> screenResized;

    // --- Cameras ----------------------------------------------------------------------------------
    /// Raised from `render`, before drawing, with the main camera's view whenever it differs from
    /// the last one raised (and on the first frame with a main camera). Input's world camera
    /// follows it.
    Event<CameraView> mainCameraChanged;
    /// The main camera's view as of the last `render`, or none before that or without one.
    [[nodiscard]] const std::optional<CameraView>& mainCameraView() const { return m_mainView; }

    // --- Overlays (screen space, after all cameras) ---------------------------------------------
    /// Adds a draw callback run every frame in screen space (pixels, top-left origin, y down)
    /// after every camera and the physics outlines. Higher `order` draws on top; equal orders draw
    /// in the order they were added. Returns an id > 0. Adding or removing from inside an overlay
    /// takes effect next frame.
    int addOverlay(std::function<void(Renderer&)> draw, int order = 0);
    /// Removes an overlay; an unknown id (or 0) does nothing. Returns whether one was removed.
    bool removeOverlay(int id);
    [[nodiscard]] size_t overlayCount() const;

    // --- Screenshots ------------------------------------------------------------------------------
    /// Saves the next frame drawn as a PNG at `path` (missing folders are made), taken before it
    /// is presented. Several requests in one frame all save. A failure is logged as an error
    /// ("RENDER: [path] screenshot could not be written: why") and kept in `lastScreenshotStatus`;
    /// the frame goes on.
    void requestScreenshot(std::string path);
    /// Saves every `k`-th frame drawn from now on, as `dir/frame_00000.png`, `frame_00001.png`, ...
    /// (numbered in sequence, so the files make a video at 1/k of the frame rate): the first frame
    /// drawn after this call is saved, then every k-th after it. k <= 0 stops the series.
    void setScreenshotEvery(int k, std::string dir);
    /// Files written by the series so far.
    [[nodiscard]] int screenshotSeriesCount() const { return m_seriesIndex; }
    /// Ok, or the error of the most recent screenshot that failed.
    [[nodiscard]] const Status& lastScreenshotStatus() const { return m_lastScreenshotStatus; }

    // --- Headless pictures ------------------------------------------------------------------------
    /// Draws a frame of the engine's scenes now, as `render` does but without screenshots or
    /// presenting, and reads it back. For tests and tools.
    [[nodiscard]] Result<Image> renderToImage(Engine& engine);
    /// Off-screen targets only (a window is always drawn whole). When on, a frame that saves no
    /// screenshot is drawn as a sketch: every step of the frame runs as usual (the draw list,
    /// textures and text, the overlays, every SDL draw call) but through SDL's renderer scale at
    /// `kSketchScale`, so the software renderer fills next to no pixels. The frames that save a
    /// picture, and `renderToImage`, are drawn whole, exactly as without sketching. For headless runs
    /// and tests, which look at no frame but the ones they save; filling the pixels of every other
    /// frame was most of their time.
    void setSketchUnseenFrames(bool on) { m_sketchUnseenFrames = on; }
    [[nodiscard]] bool isSketchingUnseenFrames() const { return m_sketchUnseenFrames; }
    static constexpr float kSketchScale = 1.0f / 16.0f;

    // --- Debug ------------------------------------------------------------------------------------
    /// Draws the physics colliders' outlines (`PhysicsService::debugShapes`, coloured by physics:
    /// triggers yellow, solid dynamic pink, asleep grey, kinematic blue, static green) through the
    /// main camera, above every camera's drawables and below the overlays. Drawn when this switch
    /// or physics' own `setDebugDraw` is on. Builds without physics draw nothing.
    void setDebugDrawPhysics(bool enabled) { m_debugDrawPhysics = enabled; }
    [[nodiscard]] bool isDebugDrawPhysics() const { return m_debugDrawPhysics; }
    void setClearColor(Color color) { m_clearColor = color; }
    [[nodiscard]] Color clearColor() const { return m_clearColor; }

    /// Unique to this service's renderer among all made in the process: drawables compare it to
    /// know that texture handles they cached belong to another renderer.
    [[nodiscard]] uint64_t serial() const { return m_serial; }
    /// Frames drawn by `render` and `renderToImage`.
    [[nodiscard]] int64_t framesDrawn() const { return m_framesDrawn; }
    /// Counters of the last frame drawn (sprites, shapes, particles, geometry calls).
    [[nodiscard]] const RenderStats& stats() const { return m_renderer->stats(); }

    // --- Service hooks ----------------------------------------------------------------------------
    void render(Engine& engine) override;
    void sceneLoaded(Engine& engine, Scene& scene) override;
    /// On `AppEvent::LowMemory` every picture's texture memory is let go; what is on screen is
    /// made again from its file by the next frame.
    void appEvent(Engine& engine, AppEvent event) override;

private:
    explicit RenderService(std::unique_ptr<Renderer> renderer, const RenderServiceOptions& options);

    struct Overlay {
        int id = 0;
        int order = 0;
        std::function<void(Renderer&)> draw;
    };

    void insertOverlay(Overlay overlay);
    /// Everything but screenshots and present.
    void drawFrame(Engine& engine);
    void drawPhysicsOutlines(Engine& engine, const CameraView* view);
    void takeScreenshots();
    /// Whether the coming frame saves a screenshot (a request, or the series is due).
    [[nodiscard]] bool frameIsSaved() const;
    /// Sets the target's draw scale to 1 or to kSketchScale.
    void setDrawScale(float scale);
    /// Reads the main camera's view and raises `mainCameraChanged` when it changed.
    void updateMainCamera(Engine& engine);

    std::unique_ptr<Renderer> m_renderer;
    uint64_t m_serial = 0;
    DrawList m_drawList;
    // Scratch storage kept between frames: the frame's cameras and its copy of the drawables.
    std::vector<Camera*> m_cameras;
    std::vector<Drawable*> m_drawables;
    Color m_clearColor;
    float m_offscreenDpi = 96.0f;
    bool m_debugDrawPhysics = false;
    bool m_sketchUnseenFrames = false;
    /// The draw scale now set on the target: 1, or kSketchScale for a sketched frame.
    float m_drawScale = 1.0f;

    std::vector<Overlay> m_overlays;
    std::vector<Overlay> m_overlaysAdded; // added while the overlays were being drawn
    std::vector<int> m_overlaysRemoved;   // removed while the overlays were being drawn
    bool m_drawingOverlays = false;
    int m_nextOverlayId = 1;

    std::vector<std::string> m_screenshotRequests;
    int m_seriesEvery = 0;
    std::string m_seriesDir;
    int m_seriesCountdown = 0;
    int m_seriesIndex = 0;
    Status m_lastScreenshotStatus = Ok{};

    PixelSize m_lastSize{};
    std::optional<CameraView> m_mainView;
    int64_t m_framesDrawn = 0;
    /// After a scene is loaded: the frame count at which pictures not drawn since are released.
    int64_t m_releaseIdleAfter = -1;
    static constexpr int kSceneSettleFrames = 3;
};

} // namespace qv
