/*
 * Supplies small value types for points, colours and rectangles, plus a few scalar helpers for
 * angles and blending. The arithmetic operators return new values and the compound ones change
 * their left operand in place, so no state is shared between values. Angles enter in degrees and
 * are turned into radians just before the trigonometric calls. Much of it is constexpr; the
 * functions that need a square root, sine, cosine or fmod are plain runtime code.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace qv {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

/// A point or direction in world units (y up) or, for UI, in canvas units.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Compares the floats exactly, with no tolerance: 0.1f + 0.2f style rounding differences count
    // as unequal, and a NaN component makes a vector unequal even to itself.
    constexpr bool operator==(const Vec2&) const = default;

    [[nodiscard]] float length() const { return std::sqrt(x * x + y * y); }
    [[nodiscard]] constexpr float lengthSquared() const { return x * x + y * y; }
    [[nodiscard]] Vec2 normalized() const {
        float len = length();
        // Vectors of length 1e-6 or less become the zero vector, which avoids dividing by zero.
        // Callers must therefore expect a result of length 0 as well as 1.
        return len > 1e-6f ? Vec2{x / len, y / len} : Vec2{};
    }
    [[nodiscard]] static constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    [[nodiscard]] static float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
    /// Rotated counter-clockwise by `degrees`.
    [[nodiscard]] Vec2 rotated(float degrees) const {
        float c = std::cos(degrees * kDegToRad);
        float s = std::sin(degrees * kDegToRad);
        // Example: (1, 0) rotated by 90 has c near 0 and s = 1, which gives about (0, 1).
        return {x * c - y * s, x * s + y * c};
    }
};

inline constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

/// A position with depth: x, y in world units, z for draw ordering and camera placement.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
    // Not explicit, so a Vec2 can be passed where a Vec3 is expected and lands at z = 0.
    constexpr Vec3(Vec2 v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}

    [[nodiscard]] constexpr Vec2 xy() const { return {x, y}; }
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
    [[nodiscard]] float length() const { return std::sqrt(x * x + y * y + z * z); }
};

/// Colour with components 0..1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;

    [[nodiscard]] static constexpr Color white() { return {1, 1, 1, 1}; }
    [[nodiscard]] static constexpr Color black() { return {0, 0, 0, 1}; }
    [[nodiscard]] static constexpr Color clear() { return {0, 0, 0, 0}; }
    [[nodiscard]] static constexpr Color fromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    [[nodiscard]] constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    [[nodiscard]] static constexpr Color lerp(Color a, Color b, float t) {
        // `t` is not clamped: 0 gives `a`, and a value outside 0..1 extrapolates and can push
        // components out of range. Alpha is blended like the other channels, without
        // premultiplying.
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
};

/// Axis-aligned rectangle: x, y the lower-left corner.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    constexpr bool operator==(const Rect&) const = default;
    // All four edges count as inside, so a point on the border shared by two touching rectangles
    // is in both.
    [[nodiscard]] constexpr bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

[[nodiscard]] constexpr float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
[[nodiscard]] constexpr float lerp(float a, float b, float t) { return a + (b - a) * t; }
/// The angle wrapped into [0, 360).
[[nodiscard]] inline float wrapDegrees(float deg) {
    // fmod keeps the sign of its first argument, hence the correction below: -450 leaves -90,
    // which becomes 270, while 725 leaves 5.
    float r = std::fmod(deg, 360.0f);
    return r < 0.0f ? r + 360.0f : r;
}

} // namespace qv
