/*
 * Builds, combines, inverts and splits column-major 4x4 matrices, where at(row, column) is
 * m[column * 4 + row] and the translation sits in m[12..14]. Every builder starts from the
 * identity held by Mat4's default initializer and overwrites only the cells it needs, so the
 * bottom row stays 0, 0, 0, 1. fromTRS reuses rotation, and decompose reverses fromTRS up to the
 * sign choice for mirrors.
 */
#include "platform/scenegraph/Mat4.h"

#include <cmath>

namespace orvalis::scenegraph {

// Only column 3 changes. For example, t = (2, 3, 4) puts 2, 3, 4 into m[12], m[13] and m[14] of
// the identity.
Mat4 Mat4::translation(const Vec3& t) {
    Mat4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Mat4 Mat4::scaling(const Vec3& s) {
    Mat4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

// Expects a unit quaternion, since q is not normalized here. The identity quaternion (0, 0, 0, 1)
// gives the identity matrix.
Mat4 Mat4::rotation(const Quat& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    Mat4 r;
    r.at(0, 0) = 1 - 2 * (y * y + z * z);
    r.at(0, 1) = 2 * (x * y - z * w);
    r.at(0, 2) = 2 * (x * z + y * w);
    r.at(1, 0) = 2 * (x * y + z * w);
    r.at(1, 1) = 1 - 2 * (x * x + z * z);
    r.at(1, 2) = 2 * (y * z - x * w);
    r.at(2, 0) = 2 * (x * z - y * w);
    r.at(2, 1) = 2 * (y * z + x * w);
    r.at(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
}

Mat4 Mat4::fromTRS(const Vec3& t, const Quat& q, const Vec3& s) {
    Mat4 r = rotation(q);
    // Scaling column j of R by the scale's j-th component equals R * S, so no full multiply is
    // needed. Filling column 3 afterwards then yields T * R * S.
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) *= s.x;
        r.at(row, 1) *= s.y;
        r.at(row, 2) *= s.z;
    }
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Mat4 Mat4::fromColumnMajor(const double* values) {
    Mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = values[i];
    return r;
}

Vec3 Mat4::transformPoint(const Vec3& p) const {
    const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // An affine matrix leaves w at exactly 1, so the divide is skipped. A projective one divides
    // by w, and w = 0 gives infinities or NaN.
    if (w == 1.0) return {x, y, z};
    return {x / w, y / w, z / w};
}

// Column 3 is ignored, so directions are rotated and scaled but never moved.
Vec3 Mat4::transformVector(const Vec3& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// Each entry is r(row, c) = sum over k of a(row, k) * b(k, c). With column vectors, (a * b) p
// applies b first.
Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.at(row, k) * b.at(k, c);
            r.at(row, c) = sum;
        }
    }
    return r;
}

Mat4 Mat4::inverse() const {
    // Cofactor expansion (the classic 4x4 adjugate).
    const auto& a = m;
    std::array<double, 16> inv{};
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // This is a Laplace expansion along the matrix's first column, reusing the cofactors already
    // stored in the inverse's first row.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // An exactly zero or non-finite determinant returns all zeros instead of dividing. A nearly
    // singular matrix still divides.
    if (det == 0 || !std::isfinite(det)) {
        r.m.fill(0);
        return r;
    }
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

void Mat4::decompose(Vec3& translation, Quat& rotation, Vec3& scale) const {
    translation = translationPart();
    Vec3 cx{m[0], m[1], m[2]}, cy{m[4], m[5], m[6]}, cz{m[8], m[9], m[10]};
    scale = {cx.length(), cy.length(), cz.length()};
    // A negative triple product of the columns means a mirror, and the flip is put on x so the
    // normalized columns form a proper rotation. For example, scaling(-1, 1, 1) gives scale (-1,
    // 1, 1) and the identity rotation.
    if (dot(cross(cx, cy), cz) < 0) scale.x = -scale.x;
    // A zero scale skips the division, which would otherwise fill the column with NaN.
    if (scale.x != 0) cx = cx / scale.x;
    if (scale.y != 0) cy = cy / scale.y;
    if (scale.z != 0) cz = cz / scale.z;
    // Rotation matrix to quaternion (Shepperd's method, largest diagonal first).
    const double r00 = cx.x, r11 = cy.y, r22 = cz.z;
    const double trace = r00 + r11 + r22;
    Quat q;
    // The branch picks the largest of the trace and the diagonal terms, so s stays away from zero.
    // For example, the identity has trace 3, giving s = sqrt(4) * 2 = 4 and q = (0, 0, 0, 1).
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        q = {(cy.z - cz.y) / s, (cz.x - cx.z) / s, (cx.y - cy.x) / s, 0.25 * s};
    } else if (r00 > r11 && r00 > r22) {
        const double s = std::sqrt(1.0 + r00 - r11 - r22) * 2;
        q = {0.25 * s, (cy.x + cx.y) / s, (cz.x + cx.z) / s, (cy.z - cz.y) / s};
    } else if (r11 > r22) {
        const double s = std::sqrt(1.0 + r11 - r00 - r22) * 2;
        q = {(cy.x + cx.y) / s, 0.25 * s, (cz.y + cy.z) / s, (cz.x - cx.z) / s};
    } else {
        const double s = std::sqrt(1.0 + r22 - r00 - r11) * 2;
        q = {(cz.x + cx.z) / s, (cz.y + cy.z) / s, 0.25 * s, (cx.y - cy.x) / s};
    }
    // Normalizing absorbs rounding error, so a unit quaternion comes out.
    rotation = q.normalized();
}

// Each value is rounded to the nearest float, so large values lose their low digits.
std::array<float, 16> Mat4::toFloat() const {
    std::array<float, 16> r{};
    for (int i = 0; i < 16; ++i) r[i] = static_cast<float>(m[i]);
    return r;
}

}  // namespace orvalis::scenegraph
