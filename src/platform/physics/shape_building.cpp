/*
 * Turns collider geometry into Box2D shapes placed in the body's frame, or refuses it with a
 * sentence saying why. buildShapes applies the frame first and measures the result, because
 * Box2D's tolerances hold after scaling. Circles and edge chains convert directly. An outline is
 * welded, then used whole if it is convex and has few enough vertices, or else cut up by
 * triangulate. Nothing is kept between calls.
 */
#include "platform/physics/shape_building.h"

#include "platform/physics/physics_limits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

// Box2D welds points closer than half a linear slop; anything finer is degenerate to it.
constexpr float kWeld = 0.5f * b2_linearSlop;
// Compared with signedArea2, which is twice the area, so the smallest accepted area is one slop
// squared.
constexpr float kMinArea2 = 2.0f * b2_linearSlop * b2_linearSlop;

// Twice the signed area of triangle o, a, b: positive when the path turns left at a, zero when the
// three are in line.
float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Keeps the first point of each cluster and compares with all kept points, not just the previous
// one. With a weld distance of 0.0025, x = 0, 0.002, 0.004 becomes 0, 0.004: the middle point is
// dropped, so the last is measured from 0.
std::vector<Vec2> withoutDuplicates(const std::vector<Vec2>& points) {
    std::vector<Vec2> out;
    for (Vec2 p : points) {
        if (std::none_of(out.begin(), out.end(), [p](Vec2 q) { return Vec2::distance(p, q) < kWeld; })) {
            out.push_back(p);
        }
    }
    return out;
}

// Needs a, b, c counter-clockwise. Points on the border count as inside, so an ear whose cut would
// touch another vertex is refused.
bool pointInTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f && cross(c, a, p) >= 0.0f;
}

bool addPolygon(std::vector<BuiltShape>& out, const std::vector<Vec2>& points) {
    // The upper limit also keeps the copy below inside the fixed array. Tiny slivers from
    // triangulate end here and are simply left out.
    if (points.size() < 3 || points.size() > b2_maxPolygonVertices ||
        std::fabs(signedArea2(points)) < kMinArea2) {
        return false;
    }
    std::array<b2Vec2, b2_maxPolygonVertices> v{};
    for (size_t i = 0; i < points.size(); ++i) {
        v[i] = b2Vec2(points[i].x, points[i].y);
    }
    b2PolygonShape polygon;
    polygon.Set(v.data(), static_cast<int32>(points.size()));
    out.push_back(BuiltShape{polygon});
    return true;
}

std::string numberText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

} // namespace

// Shoelace sum; the modulo closes the outline from last point to first. The unit square (0,0),
// (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2. An empty list gives 0.
float signedArea2(const std::vector<Vec2>& points) {
    float a = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const Vec2 p = points[i];
        const Vec2 q = points[(i + 1) % points.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a;
}

bool isConvex(const std::vector<Vec2>& points) {
    const size_t n = points.size();
    if (n < 3) {
        return false;
    }
    // Direction of the first real turn; each later turn must match it, so either winding passes.
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const float c = cross(points[i], points[(i + 1) % n], points[(i + 2) % n]);
        if (std::fabs(c) < 1e-9f) {
            continue;
        }
        const int s = c > 0.0f ? 1 : -1;
        if (sign != 0 && s != sign) {
            return false;
        }
        sign = s;
    }
    // Still 0 when every corner was flat, which means the points lie on a line.
    return sign != 0;
}

std::vector<std::array<Vec2, 3>> triangulate(std::vector<Vec2> points) {
    std::vector<std::array<Vec2, 3>> out;
    points = withoutDuplicates(points);
    if (points.size() < 3 || std::fabs(signedArea2(points)) < kMinArea2) {
        return out;
    }
    // The ear test and pointInTriangle both take counter-clockwise order for granted, so a
    // clockwise outline is turned round first.
    if (signedArea2(points) < 0.0f) {
        std::reverse(points.begin(), points.end());
    }
    // Corners are removed from this index list, not from points, so the remaining indices stay
    // valid.
    std::vector<size_t> idx(points.size());
    for (size_t i = 0; i < idx.size(); ++i) {
        idx[i] = i;
    }
    size_t guard = 0;
    // Each pass removes one index or returns, so the guard is only a backstop.
    while (idx.size() > 3 && guard < points.size() * points.size()) {
        ++guard;
        bool clipped = false;
        for (size_t i = 0; i < idx.size(); ++i) {
            const size_t ip = idx[(i + idx.size() - 1) % idx.size()];
            const size_t ic = idx[i];
            const size_t in = idx[(i + 1) % idx.size()];
            const Vec2 a = points[ip], b = points[ic], c = points[in];
            if (cross(a, b, c) <= 0.0f) {
                continue; // reflex or flat corner: not an ear
            }
            // In the L-shape (0,0), (2,0), (2,1), (1,1), (1,2), (0,2), corner (0,0) is no ear
            // because (1,1) lies on its cut from (0,2) to (2,0). Corner (2,0) has nothing in its
            // triangle and is clipped first.
            bool empty = true;
            for (size_t j : idx) {
                if (j != ip && j != ic && j != in && pointInTriangle(points[j], a, b, c)) {
                    empty = false;
                    break;
                }
            }
            if (!empty) {
                continue;
            }
            out.push_back({a, b, c});
            idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            // The erase shifted the neighbours, so the search starts again from the first corner.
            break;
        }
        if (!clipped) {
            // Self-intersecting outline: drop a flat corner if there is one, else give up here.
            bool dropped = false;
            for (size_t i = 0; i < idx.size() && !dropped; ++i) {
                const Vec2 a = points[idx[(i + idx.size() - 1) % idx.size()]];
                const Vec2 b = points[idx[i]];
                const Vec2 c = points[idx[(i + 1) % idx.size()]];
                if (std::fabs(cross(a, b, c)) < 1e-9f) {
                    idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
                    dropped = true;
                }
            }
            if (!dropped) {
                // Triangles already cut are thrown away too; buildShapes reads an empty result as
                // an outline that crosses itself.
                return {};
            }
        }
    }
    if (idx.size() == 3) {
        out.push_back({points[idx[0]], points[idx[1]], points[idx[2]]});
    }
    return out;
}

namespace {

// Box2D's mass and bounding-box sums overflow on shapes reaching towards float's range; they are
// refused before Box2D sees them.
bool farOff(Vec2 p) { return !physics_limits::isUsableExtent(p.x) || !physics_limits::isUsableExtent(p.y); }

std::string tooFar(const char* what) {
    return std::string(what) + " is not a finite number within " +
           numberText(physics_limits::kMaxShapeExtent) +
           " world units; the collider takes no part in physics";
}

} // namespace

// A problem is written only when the whole collider is refused, and the result is then empty. The
// string is not cleared here, so pass it in empty. Single slivers or short segments skipped from a
// usable outline are not reported.
std::vector<BuiltShape> buildShapes(const ColliderGeometry& g, const ShapeFrame& frame,
                                    std::string& problem) {
    std::vector<BuiltShape> out;
    switch (g.kind) {
    case ColliderGeometry::Kind::Circle: {
        // A Box2D circle cannot become an ellipse, so the larger axis scale wins, with mirroring
        // ignored: radius 0.5 under scale (2, -3) gives 1.5.
        const float r = g.radius * std::max(std::fabs(frame.scale.x), std::fabs(frame.scale.y));
        const Vec2 centre = frame.apply(g.center);
        // The rim is tested as well as the centre, since a centre within the limit can still have
        // a radius that reaches past it.
        if (!physics_limits::isUsableExtent(r) || farOff(centre) ||
            !physics_limits::isUsableExtent(std::fabs(centre.x) + r) ||
            !physics_limits::isUsableExtent(std::fabs(centre.y) + r)) {
            problem = "radius " + numberText(g.radius) + " (scaled " + numberText(r) +
                      ") or its centre is not a finite number within " +
                      numberText(physics_limits::kMaxShapeExtent) +
                      " world units; the collider takes no part in physics";
            return out;
        }
        // Zero and negative radii stop here; written as a negation so that a NaN would fail as
        // well.
        if (!(r > kWeld)) {
            problem = "radius " + numberText(g.radius) + " (scaled " + numberText(r) +
                      ") is too small; the collider takes no part in physics";
            return out;
        }
        b2CircleShape circle;
        const Vec2 c = frame.apply(g.center);
        circle.m_p.Set(c.x, c.y);
        circle.m_radius = r;
        out.push_back(BuiltShape{circle});
        return out;
    }
    case ColliderGeometry::Kind::Polygon: {
        std::vector<Vec2> pts;
        pts.reserve(g.points.size());
        for (Vec2 p : g.points) {
            pts.push_back(frame.apply(p));
            if (farOff(pts.back())) {
                problem = tooFar("a point of the outline");
                return {};
            }
        }
        // Welding comes after the frame: points 0.01 apart under scale 0.1 end up 0.001 apart and
        // merge.
        pts = withoutDuplicates(pts);
        if (pts.size() < 3 || std::fabs(signedArea2(pts)) < kMinArea2) {
            problem = "outline of " + std::to_string(g.points.size()) +
                      " points has no area; the collider takes no part in physics";
            return out;
        }
        // A convex outline with too many vertices for one Box2D polygon is cut into triangles as
        // well; twelve corners normally give ten.
        if (isConvex(pts) && pts.size() <= b2_maxPolygonVertices) {
            addPolygon(out, pts);
            return out;
        }
        auto triangles = triangulate(pts);
        if (triangles.empty()) {
            problem = "outline crosses itself; the collider takes no part in physics";
            return out;
        }
        for (const auto& t : triangles) {
            addPolygon(out, std::vector<Vec2>{t[0], t[1], t[2]});
        }
        // Possible even though the outline had area: addPolygon may have refused each triangle as
        // too small.
        if (out.empty()) {
            problem = "outline has no area; the collider takes no part in physics";
        }
        return out;
    }
    case ColliderGeometry::Kind::Edges: {
        if (g.points.size() < 2) {
            problem = "an edge needs at least 2 points (got " + std::to_string(g.points.size()) +
                      "); the collider takes no part in physics";
            return out;
        }
        // The chain stays open: n points give at most n - 1 segments, and the last is not joined
        // to the first.
        for (size_t i = 0; i + 1 < g.points.size(); ++i) {
            const Vec2 a = frame.apply(g.points[i]);
            const Vec2 b = frame.apply(g.points[i + 1]);
            if (farOff(a) || farOff(b)) {
                problem = tooFar("a point of the edge");
                // Drops the segments already built, so a chain is never half present.
                return {};
            }
            if (Vec2::distance(a, b) < b2_linearSlop) {
                // The next segment still starts at its own point, so x = 0, 0.004, 1 yields one
                // edge from 0.004 to 1.
                continue;
            }
            b2EdgeShape edge;
            edge.SetTwoSided(b2Vec2(a.x, a.y), b2Vec2(b.x, b.y));
            out.push_back(BuiltShape{edge});
        }
        if (out.empty()) {
            problem = "edge points all coincide; the collider takes no part in physics";
        }
        return out;
    }
    }
    return out;
}

} // namespace qv
