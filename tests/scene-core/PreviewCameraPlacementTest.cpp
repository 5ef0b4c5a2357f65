// The camera arithmetic of the interactive views, without any view or node: placements for
// the six view directions and a reset, the fit distance, the look-at basis, the two halves
// of a projection switch and the preview's distance range and clamp.
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "scene-core/PreviewCameraPlacement.h"
#include "scene-core/PreviewInteractiveCameraPreset.h"

namespace orvalis {
namespace {

using scenegraph::Float3;
namespace placement = PreviewCameraPlacement;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

void expectNear(const Float3& actual, const Float3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(PreviewCameraPlacementTest, OrientationsPlaceTheCameraTwoAndAHalfRadiiOutWithTheirUpVector) {
    struct Case {
        ViewOrientation orientation;
        Float3 position, up;
    };
    // A model of radius 2 centred at (1, 1, 1): the camera stands 5 from the centre.
    const Case cases[] = {
        {ViewOrientation::front, {1, 1, 6}, {0, 1, 0}},  {ViewOrientation::back, {1, 1, -4}, {0, 1, 0}},
        {ViewOrientation::top, {1, 6, 1}, {0, 0, -1}},   {ViewOrientation::bottom, {1, -4, 1}, {0, 0, 1}},
        {ViewOrientation::left, {-4, 1, 1}, {0, 1, 0}},  {ViewOrientation::right, {6, 1, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        const PreviewCameraParameters p = placement::placement(placement::axes(c.orientation), {1, 1, 1}, 2);
        EXPECT_EQ(p.position, c.position);
        EXPECT_EQ(p.lookAt, (Float3{1, 1, 1}));
        EXPECT_EQ(p.up, c.up);
    }

    const PreviewCameraParameters reset = placement::placement(placement::resetAxes(), {1, 1, 1}, 2);
    const float length = std::sqrt(0.25f + 0.65f * 0.65f + 0.49f);
    expectNear(reset.position, {1 - 0.5f / length * 5, 1 + 0.65f / length * 5, 1 + 0.7f / length * 5});
    EXPECT_EQ(reset.lookAt, (Float3{1, 1, 1}));
    EXPECT_EQ(reset.up, (Float3{0, 1, 0}));

    // A small model keeps the floor of 1.5.
    const PreviewCameraParameters top = placement::placement(placement::axes(ViewOrientation::top), {1, 1, 1}, 0.1f);
    EXPECT_EQ(top.position, (Float3{1, 2.5f, 1}));
}

TEST(PreviewCameraPlacementTest, FitDistanceIsOneAndAHalfTimesTheFittedRadiusAndNeverBelowOneAndAHalf) {
    const float thirty = std::numbers::pi_v<float> / 6;
    EXPECT_NEAR(placement::fitDistance(1, thirty), 1.5f / std::tan(thirty), 1e-5);
    EXPECT_NEAR(placement::fitDistance(2, thirty), 2 * 1.5f / std::tan(thirty), 1e-5);
    EXPECT_EQ(placement::fitDistance(2, std::numbers::pi_v<float> / 2 - 0.01f), 1.5f);
    // A radius of 10 at the default 60-degree field of view: about 25.98, scale about 15.
    const float h = placement::halfFieldOfView(60);
    EXPECT_NEAR(placement::fitDistance(10, h), 25.98f, 0.01f);
    EXPECT_NEAR(placement::orthographicScale(placement::fitDistance(10, h), h), 15.0f, 1e-4f);
    for (const float angle : {0.01f, thirty, 1.2f, std::numbers::pi_v<float> / 2, 3.0f, -0.5f, 0.0f, kNaN}) {
        SCOPED_TRACE(angle);
        EXPECT_GE(placement::fitDistance(0.1f, angle), 1.5f);
    }
    EXPECT_EQ(placement::fitDistance(0.1f, thirty), 1.5f);
}

TEST(PreviewCameraPlacementTest, HalfFieldOfViewUsesTheSinglePrecisionPiConstant) {
    // 3.1415925 and the float nearest to pi (3.1415927) give different halves of 60 degrees.
    EXPECT_EQ(placement::halfFieldOfView(60), 60.0f * 3.1415925f / 180.0f * 0.5f);
    EXPECT_NE(placement::halfFieldOfView(60), 60.0f * std::numbers::pi_v<float> / 180.0f * 0.5f);
}

TEST(PreviewCameraPlacementTest, LookAtBasisIsRightHandedAndFallsBackOnDegenerateInput) {
    struct Case {
        const char* name;
        Float3 position, lookAt, up;
        Float3 x, y, z;
    };
    const Case cases[] = {
        {"front", {0, 0, 5}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"top", {1, 6, 1}, {1, 1, 1}, {0, 0, -1}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"right", {6, 1, 1}, {1, 1, 1}, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // On the target: z is +z.
        {"on the target", {2, 2, 2}, {2, 2, 2}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // Up along the line of sight: x is +x, y completes the basis.
        {"up along the line", {0, 3, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const placement::Basis b = placement::lookAtBasis(c.position, c.lookAt, c.up);
        expectNear(b.x, c.x);
        expectNear(b.y, c.y);
        expectNear(b.z, c.z);
    }
}

TEST(PreviewCameraPlacementTest, LookAtTransformStandsAtThePositionAndLooksAlongMinusZAtTheTarget) {
    const Float3 position{3, 4, 5}, lookAt{1, 1, 1};
    const scenegraph::Mat4 m = placement::lookAtTransform(position, lookAt, {0, 1, 0});
    expectNear(scenegraph::narrow(m.transformPoint({0, 0, 0})), position);
    // One unit straight ahead of the camera lies on the line towards the target.
    const Float3 ahead = scenegraph::narrow(m.transformPoint({0, 0, -1}));
    expectNear(ahead, position + (lookAt - position).normalized());
}

TEST(PreviewCameraPlacementTest, PositionAtDistanceKeepsTheLineOfSightOrStepsBackAlongPlusZ) {
    expectNear(placement::positionAtDistance({1, 1, 5}, {1, 1, 1}, 10), {1, 1, 11});
    expectNear(placement::positionAtDistance({4, 5, 1}, {1, 1, 1}, 10), {7, 9, 1});
    // Within 0.001 of the target there is no direction: +z.
    expectNear(placement::positionAtDistance({1, 1.0005f, 1}, {1, 1, 1}, 2), {1, 1, 3});
}

TEST(PreviewCameraPlacementTest, ResetPlanesFollowTheRadius) {
    EXPECT_FLOAT_EQ(placement::resetZNear, 0.1f);
    EXPECT_EQ(placement::resetZFar(0.05f), 10.0f);
    EXPECT_EQ(placement::resetZFar(4), 400.0f);
}

TEST(PreviewCameraPlacementTest, ProjectionSwitchKeepsWhatTheViewShows) {
    const float h = placement::halfFieldOfView(60);
    // To orthographic: the distance counts as at least 0.1.
    EXPECT_FLOAT_EQ(placement::orthographicScaleFor({0, 0, 0.05f}, {0, 0, 0}, h), std::tan(h) * 0.1f);
    EXPECT_FLOAT_EQ(placement::orthographicScaleFor({0, 3, 4}, {0, 0, 0}, h), std::tan(h) * 5);
    // To perspective: scale / tan(h) from the target, on the same line, or on +z.
    expectNear(placement::perspectivePositionFor({0, 3, 4}, {0, 0, 0}, std::tan(h) * 5, h), {0, 3, 4}, 1e-4f);
    expectNear(placement::perspectivePositionFor({1, 1, 1}, {1, 1, 1}, 2, h), {1, 1, 1 + 2 / std::tan(h)});
}

TEST(PreviewCameraPlacementTest, DistanceLimitsFollowTheRadius) {
    struct Case {
        float radius, minimum, maximum;
    };
    for (const Case& c : {Case{1, 0.3f, 100}, Case{10, 3, 500}, Case{0.01f, 0.1f, 100}, Case{0, 0.1f, 100},
                          Case{-4, 0.1f, 100}}) {
        SCOPED_TRACE(c.radius);
        const placement::DistanceLimits limits = placement::distanceLimits(c.radius);
        EXPECT_FLOAT_EQ(limits.minimum, c.minimum);
        EXPECT_FLOAT_EQ(limits.maximum, c.maximum);
    }
}

TEST(PreviewCameraPlacementTest, ClampMovesTheCameraAlongItsLineOfSightOnlyWhenOutOfRange) {
    const Float3 centre{1, 2, 3};
    const placement::DistanceLimits limits{0.3f, 100};
    const Float3 direction = Float3{1, 2, 2} / 3;  // unit length
    struct Case {
        const char* name;
        float distance;
        std::optional<float> expected;
    };
    const Case cases[] = {
        {"too close", 0.1f, 0.3f},
        {"too far", 250, 100.0f},
        {"in range", 5, std::nullopt},
        {"at the minimum", 0.3f, std::nullopt},
        {"a hair beyond the maximum", 100.00005f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto moved = placement::clampedPosition(centre + direction * c.distance, centre, limits);
        ASSERT_EQ(moved.has_value(), c.expected.has_value());
        if (!moved) continue;
        EXPECT_NEAR((*moved - centre).length(), *c.expected, 1e-4f);
        expectNear((*moved - centre).normalized(), direction);
    }
    // On the centre, or nowhere, the camera is left alone.
    EXPECT_FALSE(placement::clampedPosition(centre, centre, limits));
    EXPECT_FALSE(placement::clampedPosition({kNaN, 0, 0}, centre, limits));
    EXPECT_FALSE(placement::clampedPosition({kInfinity, 0, 0}, centre, limits));
}

}  // namespace
}  // namespace orvalis
