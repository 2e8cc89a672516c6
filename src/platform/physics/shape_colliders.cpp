// The four collider shapes: their outlines and authored fields.

#include "platform/physics/box_collider2d.h"
#include "platform/physics/circle_collider2d.h"
#include "platform/physics/edge_collider2d.h"
#include "platform/physics/polygon_collider2d.h"

namespace qv {

// The shape is derived from m_size, so a change must be flagged or the physics side would keep the
// old one.
void BoxCollider2D::setSize(Vec2 size) {
    m_size = size;
    markShapeChanged();
}

// Size (2, 1) with offset (3, 0) gives corners (2, -0.5), (4, -0.5), (4, 0.5), (2, 0.5). One
// negative size component reverses the winding, which buildShapes accepts.
ColliderGeometry BoxCollider2D::geometry() const {
    const Vec2 h = m_size * 0.5f;
    const Vec2 o = offset();
    ColliderGeometry g;
    g.kind = ColliderGeometry::Kind::Polygon;
    g.points = {o + Vec2{-h.x, -h.y}, o + Vec2{h.x, -h.y}, o + Vec2{h.x, h.y}, o + Vec2{-h.x, h.y}};
    return g;
}

// These corners are centred on the origin: unlike geometry(), the offset is not added before the
// call.
Bounds2D BoxCollider2D::bounds() const {
    const Vec2 h = m_size * 0.5f;
    const Vec2 corners[] = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
    return boundsOfPoints(corners, std::size(corners));
}

// Binds the member itself rather than setSize.
void BoxCollider2D::reflect(ComponentBuilder<BoxCollider2D>& b) {
    reflectCollider(b);
    b.field("size", &BoxCollider2D::m_size);
}

void CircleCollider2D::setRadius(float radius) {
    m_radius = radius;
    markShapeChanged();
}

// The radius stays unscaled here; buildShapes applies the frame's scale.
ColliderGeometry CircleCollider2D::geometry() const {
    ColliderGeometry g;
    g.kind = ColliderGeometry::Kind::Circle;
    g.center = offset();
    g.radius = m_radius;
    return g;
}

void CircleCollider2D::reflect(ComponentBuilder<CircleCollider2D>& b) {
    reflectCollider(b);
    b.field("radius", &CircleCollider2D::m_radius);
}

// Takes any list unchecked. Too few points, no area or a crossing outline only show up when
// buildShapes turns the geometry into shapes.
void PolygonCollider2D::setPoints(std::vector<Vec2> points) {
    m_points = std::move(points);
    markShapeChanged();
}

// The offset is added to a copy, so m_points keeps the authored values.
ColliderGeometry PolygonCollider2D::geometry() const {
    ColliderGeometry g;
    g.kind = ColliderGeometry::Kind::Polygon;
    g.points.reserve(m_points.size());
    for (Vec2 p : m_points) {
        g.points.push_back(p + offset());
    }
    return g;
}

Bounds2D PolygonCollider2D::bounds() const { return boundsOfPoints(m_points.data(), m_points.size()); }

void PolygonCollider2D::reflect(ComponentBuilder<PolygonCollider2D>& b) {
    reflectCollider(b);
    b.field("points", &PolygonCollider2D::m_points);
}

// Order matters: neighbours in the list become segments, and a closed loop must repeat its first
// point at the end.
void EdgeCollider2D::setPoints(std::vector<Vec2> points) {
    m_points = std::move(points);
    markShapeChanged();
}

// Same points as a polygon would give, but the Edges kind makes buildShapes treat them as an open
// chain without an inside.
ColliderGeometry EdgeCollider2D::geometry() const {
    ColliderGeometry g;
    g.kind = ColliderGeometry::Kind::Edges;
    g.points.reserve(m_points.size());
    for (Vec2 p : m_points) {
        g.points.push_back(p + offset());
    }
    return g;
}

Bounds2D EdgeCollider2D::bounds() const { return boundsOfPoints(m_points.data(), m_points.size()); }

void EdgeCollider2D::reflect(ComponentBuilder<EdgeCollider2D>& b) {
    reflectCollider(b);
    b.field("points", &EdgeCollider2D::m_points);
}

QV_REGISTER_COMPONENT(BoxCollider2D);
QV_REGISTER_COMPONENT(CircleCollider2D);
QV_REGISTER_COMPONENT(PolygonCollider2D);
QV_REGISTER_COMPONENT(EdgeCollider2D);

} // namespace qv
