#pragma once

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/render/camera.h"
#include "platform/scene/singleton.h"

namespace qv {

/// Keeps the main camera's picture at a fixed aspect ratio, `width` / `height`, whatever the
/// screen: on a screen narrower than that the main viewport fills the width and leaves bars above
/// and below (letterbox); otherwise it fills the height and leaves bars left and right
/// (pillarbox). What shows in the bars is the background camera, whose viewport is stretched
/// over the whole screen, or the render service's clear colour.
///
/// One for the run of the app: the first copy becomes `CCAS()` and its object is kept across
/// scene loads; a later copy destroys its own object at creation. When it starts it finds the
/// cameras tagged "MainCamera" and "BackgroundCamera" and applies the bounds. Every frame, when the
/// main camera's viewport is no longer `rect` (something else changed it, or a scene load brought a
/// new main camera), it applies the bounds again and logs "Update Read"; when the screen's size
/// changed (a resized window) it applies them again quietly. A main camera that is gone
/// is looked for again each frame; while there is none nothing is applied (warned once). A scene
/// without a background camera is fine.
///
/// Authored fields: "width" (9) and "height" (16), the target aspect ratio's two sides (both must
/// be positive; otherwise an error is logged once and the viewport is left alone).
class ScreenManager : public SingletonComponent<ScreenManager> {
public:
    /// The live instance, or nullptr.
    [[nodiscard]] static ScreenManager* CCAS() { return instance(); }

    float width = 9.0f;
    float height = 16.0f;

    Ref<Camera> mainCamera;
    Ref<Camera> backgroundCamera;

    /// `width` / `height`, screen width / screen height, and their ratios, as last applied.
    float targetaspect = 0.0f;
    float windowaspect = 0.0f;
    float scaleheight = 0.0f;
    float scalewidth = 0.0f;
    /// The screen's size in pixels when the bounds were last applied.
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    /// The main camera's viewport as last applied: fractions of the screen, x, y the lower-left
    /// corner (y from the bottom), then width and height.
    Rect rect;

    /// Measures the screen and sets the main camera's viewport (see the class comment) and the
    /// background camera's: its origin is kept and its width and height become the screen's pixel
    /// counts, which as viewport fractions cover the whole screen.
    void ApplyScreenBounds();

    void onCreate() override;
    void onStart() override;
    void update() override;

    static void reflect(ComponentBuilder<ScreenManager>& b);

private:
    /// Looks the two cameras up by their tags.
    void findCameras();

    bool m_warnedNoCamera = false;
    bool m_warnedBadAspect = false;
};

} // namespace qv
