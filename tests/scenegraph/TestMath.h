/*
 * Compares vectors, rotations and matrices within a tolerance for the scene-graph tests. It uses
 * GoogleTest's non-fatal expectations, so a test goes on after a mismatch.
 */
#pragma once
// Comparison helpers for the scene-graph tests.

#include <gtest/gtest.h>

#include "platform/scenegraph/Mat4.h"
#include "platform/scenegraph/Quat.h"
#include "platform/scenegraph/Vector.h"

namespace orvalis::scenegraph {

inline void expectNear(const Vec3& actual, const Vec3& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Same rotation (q and -q are the same).
inline void expectSameRotation(const Quat& actual, const Quat& expected, double tolerance = 1e-9) {
    // For unit quaternions this dot product is 1 or -1 exactly when both give one rotation:
    // (0,0,0,1) against (0,0,0,-1) gives -1.
    const double d = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::abs(d), 1.0, tolerance) << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", "
                                              << actual.w << ")";
}

// Compares all 16 elements of `m`, and each failure names its index.
inline void expectNear(const Mat4& actual, const Mat4& expected, double tolerance = 1e-9) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

}  // namespace orvalis::scenegraph
