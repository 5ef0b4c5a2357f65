#pragma once
// A rotation quaternion in glTF order (x, y, z, w); double precision. Plain value;
// thread-safe.

#include "platform/scenegraph/Vector.h"

namespace orvalis::scenegraph {

struct Quat {
    double x = 0, y = 0, z = 0, w = 1;

    static Quat identity() { return {}; }
    // A rotation of `radians` about `axis` (need not be of unit length; a zero axis gives identity).
    static Quat fromAxisAngle(const Vec3& axis, double radians);

    double length() const;
    // Unit length; a zero quaternion becomes the identity.
    Quat normalized() const;
    Quat conjugate() const { return {-x, -y, -z, w}; }
    Vec3 rotate(const Vec3& v) const;

    friend bool operator==(const Quat&, const Quat&) = default;
    friend Quat operator*(const Quat& a, const Quat& b);
};

// Spherical linear interpolation along the shorter arc; falls back to normalized linear
// interpolation when the two are nearly equal. Inputs should be of unit length.
Quat slerp(const Quat& a, const Quat& b, double t);

}  // namespace orvalis::scenegraph
