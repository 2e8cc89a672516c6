#pragma once

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/fields.h"
#include "platform/render/camera_view.h"
#include "platform/render/render_types.h"
#include "platform/scene/component.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {

class Engine;

/// A camera's viewport as authored: {"x": 0, "y": 0, "width": 1, "height": 1}, fractions of the
/// target with y measured from the bottom.
struct CameraViewportField {
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    static void reflect(RecordBuilder<CameraViewportField>& b);
};

/// The size pictures are assumed to have when no render service is installed: portrait 9:16.
inline constexpr PixelSize kDefaultCameraTargetSize{540, 960};

/// An orthographic camera looking down at the xy plane from its object's world position. Every
/// active, enabled camera draws each frame, lower `depth` first, into its viewport of the target:
/// it fills the viewport with its background when `clear` is set, then draws the drawables on a
/// layer of its culling mask. Rotation and scale of the object are ignored.
///
/// The main camera is the first camera tagged "MainCamera" (see `main`); the background camera
/// of the screen-fitting code is tagged "BackgroundCamera".
///
/// Authored fields: "orthographicSize" (half the viewport's height in world units),
/// "backgroundColor", "clear", "viewport" ({x, y, width, height}), "depth", "cullingMask" (an int
/// of layer bits; -1, the default, sees every layer).
class Camera : public Component {
public:
    Camera();
    ~Camera() override;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    /// The first active, enabled camera tagged "MainCamera" of the current engine (earliest
    /// created first), or nullptr.
    [[nodiscard]] static Camera* main();
    [[nodiscard]] static Camera* main(Engine& engine);
    /// The first active, enabled camera with this tag, or nullptr.
    [[nodiscard]] static Camera* findWithTag(Engine& engine, std::string_view tag);
    /// Active, enabled cameras of `engine` in drawing order: by depth, ties by creation order.
    [[nodiscard]] static std::vector<Camera*> allCameras(Engine& engine);
    /// The same into `out` (cleared first), so a caller asking every frame keeps its storage.
    static void allCameras(Engine& engine, std::vector<Camera*>& out);

    // --- Settings -------------------------------------------------------------------------------
    /// Half the viewport's height in world units (> 0; smaller values are treated as tiny).
    [[nodiscard]] float orthographicSize() const { return m_orthographicSize; }
    void setOrthographicSize(float size) { m_orthographicSize = size; }
    [[nodiscard]] Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Color color) { m_backgroundColor = color; }
    /// Fill the viewport with the background before drawing (off: draw over what is there).
    [[nodiscard]] bool clears() const { return m_clear; }
    void setClears(bool clear) { m_clear = clear; }
    /// Viewport as fractions of the target: x, y its lower-left corner with y from the bottom,
    /// then width and height. Takes effect on the next frame drawn.
    [[nodiscard]] Rect viewport() const;
    void setViewport(const Rect& viewport);
    [[nodiscard]] float depth() const { return m_depth; }
    void setDepth(float depth) { m_depth = depth; }
    /// Bit n set: the camera draws drawables whose object is on layer n.
    [[nodiscard]] uint32_t cullingMask() const { return static_cast<uint32_t>(m_cullingMask); }
    void setCullingMask(uint32_t mask) { m_cullingMask = static_cast<int>(mask); }

    // --- Geometry -------------------------------------------------------------------------------
    /// The camera as the renderer sees it: world position, size, viewport, background.
    [[nodiscard]] CameraView view() const;
    /// Size of the target this camera draws into: the render service's drawable, read live, or
    /// `kDefaultCameraTargetSize` when none is installed.
    [[nodiscard]] PixelSize targetSize() const;
    /// Width over height of the viewport in pixels on the target (0 for an empty viewport).
    [[nodiscard]] float aspect() const;
    /// The viewport in target pixels (top-left corner, rows down).
    [[nodiscard]] PixelViewport pixelRect() const;
    /// The world rectangle the viewport shows (x, y its lower-left corner).
    [[nodiscard]] Rect visibleWorldRect() const;
    /// Pixels per world unit on the target.
    [[nodiscard]] float pixelsPerUnit() const;
    /// Screen points are target pixels with the origin at the bottom-left and y up (the game's
    /// pointer convention); pixel points have the origin at the top-left and y down (images).
    [[nodiscard]] Vec2 screenToWorld(Vec2 screen) const;
    [[nodiscard]] Vec2 worldToScreen(Vec2 world) const;
    [[nodiscard]] Vec2 pixelToWorld(Vec2 pixel) const;
    [[nodiscard]] Vec2 worldToPixel(Vec2 world) const;
    /// True when the screen point lies inside this camera's viewport.
    [[nodiscard]] bool containsScreenPoint(Vec2 screen) const;

    /// Creation order of cameras, the tie-breaker between equal depths.
    [[nodiscard]] uint64_t creationSequence() const { return m_sequence; }

    void onEnable() override;
    void onDisable() override;

    static void reflect(ComponentBuilder<Camera>& b);

private:
    float m_orthographicSize = 5.0f;
    Color m_backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    bool m_clear = true;
    CameraViewportField m_viewport;
    float m_depth = 0.0f;
    int m_cullingMask = -1;
    uint64_t m_sequence;
    bool m_listed = false;
};

} // namespace qv
