#pragma once

#include "platform/data/component_builder.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/component.h"
#include "platform/ui/text.h"

#include <array>

namespace qv {

/// Fits the visible world to a fixed width and covers the sides beyond a centred area of aspect
/// `TargetAspect1` with two translucent bars, so a wide screen (a tablet) shows the play area of a
/// phone with the extra width shaded; labels the device "Phone" or "Pad" in `DebugText`.
///
/// Instances: at creation, when none is recorded this one becomes `SM()` and its object is kept
/// across scene loads; when another one is recorded, that one's object is destroyed and this one
/// stays without being recorded (so the next copy created after it records itself again).
///
/// When it starts it makes the two bar objects ("Blank 0" and "Blank 1", kept across scene loads
/// when this component's object is), each with a plain white 1 x 1 unit sprite whose pivot is its
/// lower-left corner, coloured like the main camera's background at alpha 0.5 and drawn in front of
/// the scene (sorting order `kBarSortingOrder`). Bars destroyed by someone else are made again.
///
/// Every frame, with the main camera's aspect a (viewport pixels, width over height): the camera's
/// orthographic size becomes h = `Width` / a, so its half width is w = h * a; bar 0 is placed at
/// (-w, -h, camera y - 1) and scaled (w - h * `TargetAspect1`, 2h), bar 1 at (w, -h, camera y - 1)
/// scaled (-(w - h * `TargetAspect1`), 2h): each covers the strip between a screen edge and the
/// centred area (on a screen narrower than that area the strips are negative and the bars lie
/// beyond the screen edges, out of sight). `DebugText`, when set, shows "Phone" when
/// a <= `TargetAspect1` + `Margin` and "Pad" otherwise. Without a main camera (warned once) or with
/// a `Width` that is not positive (an error, logged once) nothing changes.
///
/// Authored fields: "Width" (5: world units from the centre to a side edge of the screen),
/// "TargetAspect1" (9/16), "Margin" (0.1), "DebugText" (a Text; optional).
class ScreenManOrlix : public Component {
public:
    /// Drawn above the scene's sprites.
    static constexpr int kBarSortingOrder = 30000;

    /// The recorded instance, or nullptr.
    [[nodiscard]] static ScreenManOrlix* SM() { return s_SM.get(); }

    int Width = 5;
    float TargetAspect1 = 9.0f / 16.0f;
    float Margin = 0.1f;
    Ref<ui::Text> DebugText;

    /// The two bar objects and their sprites (none before the start).
    std::array<Ref<GameObject>, 2> mBlanks;
    std::array<Ref<SpriteRenderer>, 2> mBlankSRs;

    void onCreate() override;
    void onStart() override;
    void update() override;
    void onDestroy() override;

    static void reflect(ComponentBuilder<ScreenManOrlix>& b);

private:
    /// Makes the bars that are missing, coloured from `camera`'s background.
    void makeBars(const Color& background);

    inline static Ref<ScreenManOrlix> s_SM;
    bool m_warnedNoCamera = false;
    bool m_warnedBadWidth = false;
};

} // namespace qv
