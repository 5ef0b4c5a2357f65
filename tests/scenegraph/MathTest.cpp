/*
 * Tests the scenegraph math: quaternion rotation and slerp, TRS composition order and
 * decomposition, inverting a singular matrix, transforming a bounding box, the texture-transform
 * matrix, and narrowing doubles to floats.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "TestMath.h"
#include "platform/scenegraph/BoundingBox.h"
#include "platform/scenegraph/Material.h"

namespace orvalis::scenegraph {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(QuatTest, RotatesAboutTheAxisCounterClockwise) {
    const Quat q = Quat::fromAxisAngle({0, 0, 1}, kPi / 2);
    expectNear(q.rotate({1, 0, 0}), {0, 1, 0});
    expectNear(Mat4::rotation(q).transformVector({1, 0, 0}), {0, 1, 0});
    // A zero-length axis gives the identity rather than a quaternion built from a division by
    // zero.
    EXPECT_EQ(Quat::fromAxisAngle({0, 0, 0}, 1.0), Quat::identity());
}

TEST(QuatTest, SlerpTakesTheShorterArcAtConstantSpeed) {
    const Quat a = Quat::identity();
    const Quat b = Quat::fromAxisAngle({0, 1, 0}, kPi / 2);
    expectSameRotation(slerp(a, b, 0.5), Quat::fromAxisAngle({0, 1, 0}, kPi / 4));
    expectSameRotation(slerp(a, b, 0.25), Quat::fromAxisAngle({0, 1, 0}, kPi / 8));
    // -b is the same rotation; the result must not go the long way round.
    const Quat negB{-b.x, -b.y, -b.z, -b.w};
    expectSameRotation(slerp(a, negB, 0.5), Quat::fromAxisAngle({0, 1, 0}, kPi / 4));
}

TEST(Mat4Test, ComposesTranslationRotationScaleInGltfOrder) {
    const Mat4 m = Mat4::fromTRS({1, 2, 3}, Quat::fromAxisAngle({0, 0, 1}, kPi / 2), {2, 2, 2});
    // Scale first, then rotate, then translate.
    expectNear(m.transformPoint({1, 0, 0}), {1, 4, 3});
    expectNear(m * m.inverse(), Mat4::identity());
}

TEST(Mat4Test, DecomposeGivesBackTheParts) {
    const Vec3 t{-4, 0.5, 9};
    const Quat r = Quat::fromAxisAngle({1, 2, 3}, 0.7);
    const Vec3 s{0.5, 3, 2};
    Vec3 t2, s2;
    Quat r2;
    Mat4::fromTRS(t, r, s).decompose(t2, r2, s2);
    expectNear(t2, t);
    expectNear(s2, s);
    expectSameRotation(r2, r);
}

TEST(Mat4Test, SingularMatrixInvertsToZeros) {
    // A zero y scale has no inverse, and inverse() then returns an all-zero matrix rather than
    // infinities.
    const Mat4 inv = Mat4::scaling({1, 0, 1}).inverse();
    for (double v : inv.m) EXPECT_EQ(v, 0.0);
}

TEST(BoundingBoxTest, TransformedBoxCoversTheRotatedCorners) {
    const BoundingBox box{{-1, -1, -1}, {1, 1, 1}};
    const BoundingBox turned = box.transformed(Mat4::rotation(Quat::fromAxisAngle({0, 1, 0}, kPi / 4)));
    // A 45° turn about y moves the corner (1,y,1) to x = √2, which widens the box to ±√2 on x and
    // z. y is unchanged.
    expectNear(turned.min, {-std::sqrt(2.0), -1, -std::sqrt(2.0)});
    expectNear(turned.max, {std::sqrt(2.0), 1, std::sqrt(2.0)});
}

TEST(TextureTransformTest, MatchesTheExtensionExample) {
    // Offset (0, 1), a quarter turn and half scale select the lower left quadrant.
    TextureTransform t;
    t.offset = {0, 1};
    t.rotation = kPi / 2;
    t.scale = {0.5, 0.5};
    const auto m = t.matrix();
    auto apply = [&](double u, double v) {
        // The matrix is stored column by column: m[0] and m[1] hold the u column, m[3] and m[4]
        // the v column, and m[6] and m[7] the offset. For example, (1,0) maps to (0, 0.5).
        return Vec2{m[0] * u + m[3] * v + m[6], m[1] * u + m[4] * v + m[7]};
    };
    const struct {
        Vec2 in, out;
    } cases[] = {{{0, 0}, {0, 1}}, {{1, 0}, {0, 0.5}}, {{0, 1}, {0.5, 1}}, {{1, 1}, {0.5, 0.5}}};
    for (const auto& c : cases) {
        const Vec2 out = apply(c.in.x, c.in.y);
        EXPECT_NEAR(out.x, c.out.x, 1e-6);
        EXPECT_NEAR(out.y, c.out.y, 1e-6);
    }
    EXPECT_TRUE(TextureTransform{}.isIdentity());
    EXPECT_FALSE(t.isIdentity());
}

TEST(NarrowTest, RoundsToNearestFloatAndOverflowsToInfinity) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    EXPECT_EQ(narrow(0.1), 0.1f);
    EXPECT_EQ(narrow(static_cast<double>(kLargest)), kLargest);
    // The gap between the largest float and the next power of two is 2^104. Adding 2^102 stays
    // under half that gap, so the result rounds back to kLargest instead of overflowing.
    EXPECT_EQ(narrow(static_cast<double>(kLargest) + 0x1p102), kLargest);  // rounds down
    EXPECT_EQ(narrow(1e39), std::numeric_limits<float>::infinity());
    EXPECT_EQ(narrow(-1e39), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(narrow(std::numeric_limits<double>::quiet_NaN())));
    // A Vec3 is narrowed one component at a time, so one out-of-range component becomes -infinity
    // while the others stay exact.
    EXPECT_EQ(narrow(Vec3{1, -1e300, 2}), (Float3{1, -std::numeric_limits<float>::infinity(), 2}));
}

}  // namespace
}  // namespace orvalis::scenegraph
