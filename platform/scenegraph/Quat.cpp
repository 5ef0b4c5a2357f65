/*
 * Implements the quaternion math: rotation from an axis and angle, length and normalization,
 * vector rotation, the Hamilton product and slerp. Degenerate input, such as a zero axis or a zero
 * or non-finite length, gives the identity rather than NaN components.
 */
#include "platform/scenegraph/Quat.h"

#include <cmath>

namespace orvalis::scenegraph {

Quat Quat::fromAxisAngle(const Vec3& axis, double radians) {
    const Vec3 a = axis.normalized();
    // A zero axis stays zero after normalizing, so it gives the identity instead of a zero
    // quaternion.
    if (a == Vec3{}) return {};
    const double s = std::sin(radians * 0.5);
    // Half-angle form: 180 degrees about y gives (0, 1, 0, 0), since sin(pi/2) is 1 and cos(pi/2)
    // is 0.
    return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5)};
}

double Quat::length() const { return std::sqrt(x * x + y * y + z * z + w * w); }

Quat Quat::normalized() const {
    const double l = length();
    // The negated comparison also catches a NaN length.
    if (!(l > 0) || !std::isfinite(l)) return {};
    return {x / l, y / l, z / l, w / l};
}

Vec3 Quat::rotate(const Vec3& v) const {
    // v' = v + 2w (q x v) + 2 q x (q x v), q the vector part.
    const Vec3 q{x, y, z};
    const Vec3 t = cross(q, v) * 2.0;
    return v + t * w + cross(q, t);
}

Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat slerp(const Quat& a, const Quat& b, double t) {
    double cosTheta = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    Quat end = b;
    // q and -q are the same rotation, so b is flipped when the dot product is negative.
    if (cosTheta < 0) {  // the shorter arc
        cosTheta = -cosTheta;
        end = {-b.x, -b.y, -b.z, -b.w};
    }
    double wa, wb;
    // For nearly equal rotations sinTheta is close to zero, so linear weights are used instead of
    // dividing by it.
    if (cosTheta > 0.9995) {
        wa = 1 - t;
        wb = t;
    } else {
        const double theta = std::acos(cosTheta);
        const double sinTheta = std::sin(theta);
        wa = std::sin((1 - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    return Quat{a.x * wa + end.x * wb, a.y * wa + end.y * wb, a.z * wa + end.z * wb, a.w * wa + end.w * wb}
        .normalized();
}

}  // namespace orvalis::scenegraph
