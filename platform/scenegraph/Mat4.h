#pragma once
// A 4x4 double-precision matrix, column-major as in glTF and OpenGL: m[column * 4 + row].
// Points are column vectors (p' = M p). Plain value; thread-safe.

#include <array>

#include "platform/scenegraph/Quat.h"
#include "platform/scenegraph/Vector.h"

namespace orvalis::scenegraph {

struct Mat4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 identity() { return {}; }
    static Mat4 translation(const Vec3& t);
    static Mat4 scaling(const Vec3& s);
    static Mat4 rotation(const Quat& q);
    // translation * rotation * scale, the glTF node order.
    static Mat4 fromTRS(const Vec3& t, const Quat& r, const Vec3& s);
    // From 16 values in column-major order (a glTF "matrix").
    static Mat4 fromColumnMajor(const double* values);

    double& at(int row, int column) { return m[column * 4 + row]; }
    double at(int row, int column) const { return m[column * 4 + row]; }

    Vec3 transformPoint(const Vec3& p) const;   // w = 1, divided by w when w is not 1
    Vec3 transformVector(const Vec3& v) const;  // w = 0
    Vec3 translationPart() const { return {m[12], m[13], m[14]}; }

    // The inverse; a singular (or non-finite) matrix gives all zeros.
    Mat4 inverse() const;
    // Splits into translation, rotation and scale (a negative determinant flips x's scale).
    void decompose(Vec3& translation, Quat& rotation, Vec3& scale) const;
    // The values narrowed to 32-bit floats, column-major, for the GPU.
    std::array<float, 16> toFloat() const;

    friend bool operator==(const Mat4&, const Mat4&) = default;
    friend Mat4 operator*(const Mat4& a, const Mat4& b);
};

}  // namespace orvalis::scenegraph
