#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/fields.h"
#include "platform/scene/colorable.h"
#include "platform/scene/component.h"

#include <string>
#include <vector>

namespace qv {
class SpriteRenderer;
}

namespace qv::puzzle {

/// One sphere of a ball model, in the model's local units (z towards the viewer).
struct BallAtom {
    Vec3 position;
    float radius = 0.3f;
    Color color{0.8f, 0.8f, 0.8f, 1.0f};

    static void reflect(RecordBuilder<BallAtom>& b) {
        b.field("position", &BallAtom::position)
            .field("radius", &BallAtom::radius)
            .field("color", &BallAtom::color);
    }
};

/// A shaded ball model of a protein drawn with flat sprites so that it reads as three-dimensional:
/// every atom is a sphere (a radially shaded disc with a specular highlight), the model turns
/// slowly about the vertical axis under a slight tilt, atoms are drawn back to front by their
/// depth after the turn, farther atoms are smaller (perspective) and dimmer (depth fog).
///
/// The atoms come from `outline`, a polygon in local units filled with a hexagonal lattice of
/// spheres of `atomRadius` and "inflated" in depth (thicker away from the edges, up to
/// `thickness`), plus the explicit `atoms` (charges, for instance). Several models under one
/// parent turn about that parent's origin in step, so a key model inside a dock model stays in
/// its pocket and the two sort into each other by depth.
///
/// The model's colour (`Colorable`) multiplies every atom's colour, so an animator can fade it in
/// with an "alpha" curve. Depth order uses `sortingOrder` within `sortingLayer`.
class BallModel3D : public Component, public Colorable {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Silhouette to fill with atoms, local units, any winding.
    std::vector<Vec2> outline;
    /// Colour of the outline's atoms.
    Color atomColor{0.55f, 0.75f, 0.95f, 1.0f};
    /// Radius of the outline's atoms, local units.
    float atomRadius = 0.3f;
    /// Largest half-depth of the inflated silhouette, local units.
    float thickness = 0.7f;
    /// Further atoms placed by hand.
    std::vector<BallAtom> atoms;
    /// Turning speed about the vertical axis, degrees per second, and the fixed tilt towards the
    /// viewer, degrees.
    float spinSpeed = 30.0f;
    /// Above 0, the model swings to and fro by this many degrees either side of facing the viewer
    /// instead of turning right round (it stays recognisable while its depth shows); `spinSpeed`
    /// then drives the swing's phase, degrees per second.
    float swing = 0.0f;
    float tilt = 18.0f;
    /// Distance of the eye from the model's centre, local units: smaller is more perspective.
    float viewDistance = 9.0f;
    /// Picture of a sphere's body (shaded grey, tinted per atom) and of its highlight.
    std::string sphereSprite = "effects/ball";
    std::string shineSprite = "effects/ball_shine";
    int sortingLayer = 3;
    /// Depth orders are spread around this value.
    int sortingOrderBase = 0;

    static void reflect(ComponentBuilder<BallModel3D>& b);
    void onCreate() override;
    void update() override;

    // Colorable: the tint of the whole model.
    [[nodiscard]] Color color() const override { return m_tint; }
    void setColor(Color color) override { m_tint = color; }

    /// The model's spheres as built (outline lattice first, then `atoms`).
    [[nodiscard]] const std::vector<BallAtom>& builtAtoms() const { return m_atoms; }
    /// Current turn about the vertical axis, degrees (0: facing the viewer).
    [[nodiscard]] float spinAngle() const { return m_angle; }
    /// Lays the sprites out for the current angle (also run every frame).
    void layout();

    /// Fills `outline` with a hexagonal lattice of spheres of `radius`, inflated up to
    /// `thickness` in depth; exposed for tests and tools.
    [[nodiscard]] static std::vector<Vec3> fillOutline(const std::vector<Vec2>& outline, float radius,
                                                       float thickness);

private:
    struct Sphere {
        Ref<SpriteRenderer> body;
        Ref<SpriteRenderer> shine;
    };

    void buildSprites();

    std::vector<BallAtom> m_atoms;
    std::vector<Sphere> m_spheres;
    Color m_tint{1.0f, 1.0f, 1.0f, 1.0f};
    float m_angle = 0.0f;
    float m_phase = 0.0f;
};

} // namespace qv::puzzle
