/*
 * Builds a ball model from flat sprites and re-projects it every frame. On creation the outline is
 * filled with lattice spheres, the hand-placed atoms are appended, and each atom gets a body
 * sprite with a highlight below it. Each update advances a phase, turns it into an angle and runs
 * the layout, which rotates, projects, shades and depth-sorts the atoms. The atom and sprite lists
 * are matched by index, so they must be built together and kept in the same order.
 */
#include "puzzle/round/ball_model_3d.h"

#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(BallModel3D);

namespace {

// Even-odd test: counts the edges crossed by a ray running from the point towards positive x, and
// an odd count means inside. The first condition also rules out horizontal edges, so the division
// never sees a zero height.
bool insidePolygon(const std::vector<Vec2>& poly, Vec2 p) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 a = poly[i];
        const Vec2 b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

float distanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float len2 = ab.lengthSquared();
    // Clamping keeps the nearest point on the segment: from (0,0) to (4,0), a point at (5,0) gives
    // 1.25, clamped to 1, hence distance 1. A zero-length edge falls back to its start point.
    const float t = len2 > 0.0f ? std::clamp(Vec2::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return Vec2::distance(p, a + ab * t);
}

float distanceToOutline(const std::vector<Vec2>& poly, Vec2 p) {
    float best = std::numeric_limits<float>::max();
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        best = std::min(best, distanceToSegment(p, poly[j], poly[i]));
    }
    return best;
}

Color times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

} // namespace

void BallModel3D::reflect(ComponentBuilder<BallModel3D>& b) {
    b.field("outline", &BallModel3D::outline)
        .field("atomColor", &BallModel3D::atomColor)
        .field("atomRadius", &BallModel3D::atomRadius)
        .field("thickness", &BallModel3D::thickness)
        .field("atoms", &BallModel3D::atoms)
        .field("spinSpeed", &BallModel3D::spinSpeed)
        .field("swing", &BallModel3D::swing)
        .field("tilt", &BallModel3D::tilt)
        .field("viewDistance", &BallModel3D::viewDistance)
        .field("sphereSprite", &BallModel3D::sphereSprite)
        .field("shineSprite", &BallModel3D::shineSprite)
        .field("sortingLayer", &BallModel3D::sortingLayer)
        .field("sortingOrderBase", &BallModel3D::sortingOrderBase)
        .field("color", &BallModel3D::m_tint);
}

std::vector<Vec3> BallModel3D::fillOutline(const std::vector<Vec2>& outline, float radius, float thickness) {
    std::vector<Vec3> out;
    // Fewer than three points enclose no area, and a radius of zero would give zero spacing, so
    // the lattice loops below would never advance.
    if (outline.size() < 3 || radius <= 0.0f) {
        return out;
    }
    Vec2 lo = outline.front();
    Vec2 hi = outline.front();
    for (Vec2 p : outline) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    // Neighbouring spheres overlap a little, as the atoms of a space-filling model do.
    const float spacing = radius * 1.6f;
    // The factor is half the square root of three, the height of an equilateral triangle of side
    // one; with odd rows shifted by half a spacing, neighbouring centres are equally far apart.
    const float rowHeight = spacing * 0.8660254f;
    struct Cell {
        Vec2 p;
        float depth;
    };
    std::vector<Cell> cells;
    float deepest = 0.0f;
    int row = 0;
    for (float y = lo.y + radius * 0.5f; y <= hi.y; y += rowHeight, ++row) {
        const float shift = (row % 2) ? spacing * 0.5f : 0.0f;
        for (float x = lo.x + radius * 0.5f + shift; x <= hi.x; x += spacing) {
            const Vec2 p{x, y};
            if (!insidePolygon(outline, p)) {
                continue;
            }
            const float d = distanceToOutline(outline, p);
            cells.push_back({p, d});
            deepest = std::max(deepest, d);
        }
    }
    for (const Cell& c : cells) {
        // A rounded profile: thin at the rim, `thickness` at the deepest point.
        const float half =
            deepest > 0.0f ? thickness * std::sqrt(std::clamp(c.depth / deepest, 0.0f, 1.0f)) : 0.0f;
        out.push_back(Vec3{c.p, 0.0f});
        // Layers are added in mirrored pairs around the middle sphere. With radius 0.3 the spacing
        // is 0.48, so a half-depth of 0.7 gives spheres at 0, 0.48 and -0.48. The small tolerance
        // keeps a layer that rounding would put just past the limit.
        for (float z = spacing; z <= half + 1e-4f; z += spacing) {
            out.push_back(Vec3{c.p, z});
            out.push_back(Vec3{c.p, -z});
        }
    }
    return out;
}

void BallModel3D::onCreate() {
    m_atoms.clear();
    for (Vec3 p : fillOutline(outline, atomRadius, thickness)) {
        m_atoms.push_back(BallAtom{p, atomRadius, atomColor});
    }
    m_atoms.insert(m_atoms.end(), atoms.begin(), atoms.end());
    // Needs the complete atom list, since it makes one sprite pair per atom; the layout that
    // follows places them before the first update.
    buildSprites();
    layout();
}

void BallModel3D::buildSprites() {
    m_spheres.clear();
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        GameObject* body = engine().createObject("Atom", &transform());
        auto* bodySprite = body->addComponent<SpriteRenderer>();
        bodySprite->setSprite(sphereSprite);
        bodySprite->setSortingLayer(sortingLayer);
        // Parented to the body, so the layout only has to position the body and the highlight
        // follows.
        GameObject* shine = engine().createObject("Shine", &body->transform());
        auto* shineSprite = shine->addComponent<SpriteRenderer>();
        shineSprite->setSprite(this->shineSprite);
        shineSprite->setSortingLayer(sortingLayer);
        m_spheres.push_back(Sphere{Ref<SpriteRenderer>(bodySprite), Ref<SpriteRenderer>(shineSprite)});
    }
}

void BallModel3D::update() {
    // Wrapping keeps the phase small without a visible jump, because both the turn and the sine
    // repeat after 360 degrees. At 30 degrees per second a full swing cycle takes 12 seconds.
    m_phase = std::fmod(m_phase + spinSpeed * engine().clock().deltaTime(), 360.0f);
    m_angle = swing > 0.0f ? swing * std::sin(m_phase * kDegToRad) : m_phase;
    layout();
}

void BallModel3D::layout() {
    const float theta = m_angle * kDegToRad;
    const float phi = tilt * kDegToRad;
    const float cs = std::cos(theta);
    const float sn = std::sin(theta);
    const float ct = std::cos(phi);
    const float st = std::sin(phi);
    // Turn about the parent's origin, so sibling models turn as one body.
    const Vec3 offset = transform().localPosition();
    const Vec2 scale = transform().localScale();
    for (size_t i = 0; i < m_atoms.size() && i < m_spheres.size(); ++i) {
        SpriteRenderer* body = m_spheres[i].body.get();
        SpriteRenderer* shine = m_spheres[i].shine.get();
        if (!body || !shine) {
            continue;
        }
        const BallAtom& atom = m_atoms[i];
        const Vec3 p{offset.x + atom.position.x * scale.x, offset.y + atom.position.y * scale.y,
                     atom.position.z * scale.x};
        // First the turn about the vertical axis, then the tilt about the horizontal one. With an
        // 18 degree tilt, a point one unit nearer the viewer is drawn about 0.31 lower.
        const float x1 = p.x * cs + p.z * sn;
        const float z1 = -p.x * sn + p.z * cs;
        const float y2 = p.y * ct - z1 * st;
        const float z2 = p.y * st + z1 * ct;
        const float eye = std::max(viewDistance, 1.0f);
        // With the eye at 9, an atom at depth 1 is scaled by 9/8 and one at depth -1 by 9/10. The
        // lower bound stops atoms at or behind the eye from dividing by zero or flipping over.
        const float perspective = eye / std::max(eye - z2, 0.1f);
        const Vec2 screen{x1 * perspective, y2 * perspective};
        // Back in local units of this object (the sprites are its children).
        const Vec2 local{(screen.x - offset.x) / (scale.x != 0.0f ? scale.x : 1.0f),
                         (screen.y - offset.y) / (scale.y != 0.0f ? scale.y : 1.0f)};
        body->transform().setLocalPosition(Vec3{local, 0.0f});
        const float diameter = 2.0f * atom.radius * perspective;
        body->setSize(Vec2{diameter, diameter});
        shine->setSize(Vec2{diameter, diameter});
        // Depth fog: the far side of the model is a little darker.
        const float nearness = std::clamp(0.5f + z2 / (2.0f * std::max(eye * 0.35f, 0.5f)), 0.0f, 1.0f);
        const float light = 0.62f + 0.38f * nearness;
        const Color shaded{atom.color.r * light, atom.color.g * light, atom.color.b * light, atom.color.a};
        body->setColor(times(shaded, m_tint));
        // The highlight stays white whatever the atom's colour and takes only the alphas, so it
        // fades together with the model.
        shine->setColor(Color{1.0f, 1.0f, 1.0f, (0.55f + 0.45f * nearness) * atom.color.a * m_tint.a});
        // Doubling leaves an odd slot above each body for its highlight: depth 0.5 gives body 40
        // and highlight 41 over the base.
        const int order = sortingOrderBase + static_cast<int>(std::lround(z2 * 40.0f)) * 2;
        body->setSortingOrder(order);
        shine->setSortingOrder(order + 1);
    }
}

} // namespace qv::puzzle
