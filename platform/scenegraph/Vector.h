#pragma once
// Small vector values of the scene graph: double-precision Vec2, Vec3 and Vec4 (positions,
// directions, colours), Size, and the 32-bit Float3 that framing code narrows them to.
// Plain values; thread-safe.

#include <cmath>
#include <limits>

#include "platform/foundation/Size.h"

namespace orvalis::scenegraph {

struct Vec2 {
    double x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // The vector scaled to unit length; the zero vector stays zero.
    Vec3 normalized() const {
        const double l = length();
        return l > 0 ? Vec3{x / l, y / l, z / l} : Vec3{};
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    friend bool operator==(const Vec3&, const Vec3&) = default;
    friend Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
    friend Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 operator*(double s, const Vec3& a) { return a * s; }
    friend Vec3 operator/(const Vec3& a, double s) { return {a.x / s, a.y / s, a.z / s}; }
};

inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 lerp(const Vec3& a, const Vec3& b, double t) { return a + (b - a) * t; }

struct Vec4 {
    double x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(const Vec4&, const Vec4&) = default;
};

// The foundation's size, also spelled scenegraph::Size.
using orvalis::Size;

// Three 32-bit floats, the framing code's working type.
struct Float3 {
    float x = 0, y = 0, z = 0;

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // The vector divided by its length; the zero vector gives not-a-number components, so
    // callers test the length first.
    Float3 normalized() const {
        const float l = length();
        return {x / l, y / l, z / l};
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    friend bool operator==(const Float3&, const Float3&) = default;
    friend Float3 operator+(const Float3& a, const Float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Float3 operator-(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Float3 operator-(const Float3& a) { return {-a.x, -a.y, -a.z}; }
    friend Float3 operator*(const Float3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Float3 operator*(float s, const Float3& a) { return a * s; }
    friend Float3 operator/(const Float3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
};

inline float dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Float3 cross(const Float3& a, const Float3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Narrows one double to a 32-bit float; values beyond the float range become infinite
// (as the hardware conversion gives, but without relying on an out-of-range cast).
inline float narrow(double v) {
    // Half a float ulp above the largest float is where rounding to nearest gives infinity.
    constexpr double kOverflow = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
    if (v >= kOverflow) return std::numeric_limits<float>::infinity();
    if (v <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Component-wise narrowing of a double-precision vector to 32-bit floats.
inline Float3 narrow(const Vec3& v) { return {narrow(v.x), narrow(v.y), narrow(v.z)}; }
inline Vec3 widen(const Float3& v) { return {v.x, v.y, v.z}; }

}  // namespace orvalis::scenegraph
