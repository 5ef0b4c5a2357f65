/*
 * Tests how camera nodes for previews and thumbnails are built, using a real scene graph instead
 * of the bare arithmetic. The helpers put a node holding a two-corner box geometry under a scene's
 * root and compare points within a tolerance. The bounds tests measure that geometry in four
 * variants: world or axis-aligned, each with a radius from the largest extent or from the
 * diagonal. The camera tests feed a centre, radius and direction into the factory and read back
 * the node's transform and camera fields. The framing test chains the two steps, passing world
 * bounds straight into the interactive camera.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "platform/scenegraph/Scene.h"
#include "scene-core/PreviewInteractiveCameraPreset.h"
#include "scene-core/PreviewSceneCameraFactory.h"
#include "scene-core/PreviewThumbnailCameraPreset.h"

namespace orvalis {
namespace {

using scenegraph::Float3;
using scenegraph::Geometry;
using scenegraph::Node;
using scenegraph::Vec3;
namespace factory = PreviewSceneCameraFactory;

// Builds one element whose position buffer holds exactly two 3-component points, min then max,
// narrowed from double to float, so any bounds taken over the positions run from min to max.
std::shared_ptr<Geometry> boxGeometry(const Vec3& min, const Vec3& max) {
    auto geometry = std::make_shared<Geometry>();
    scenegraph::GeometryElement element;
    element.positions.components = 3;
    element.positions.data = {float(min.x), float(min.y), float(min.z), float(max.x), float(max.y), float(max.z)};
    geometry->elements.push_back(std::move(element));
    return geometry;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only return from void
// functions, and this helper returns the node.
std::shared_ptr<Node> addGeometryNode(scenegraph::Scene& scene, const Vec3& min, const Vec3& max) {
    auto node = Node::make("geometry");
    node->setGeometry(boxGeometry(min, max));
    EXPECT_TRUE(scene.rootNode()->addChild(node).has_value());
    return node;
}

void expectNearPoint(const Float3& actual, const Float3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---- presets ---------------------------------------------------------------------------

TEST(PreviewCameraPresetTest, ViewDirectionsAreUnitVectorsOfTheGivenDirections) {
    const Float3& interactive = PreviewInteractiveCameraPreset::viewDirection();
    // The expected components are compared to 1e-4 only, so the check stays valid for any float
    // rounding of the normalized preset.
    expectNearPoint(interactive, {-0.4637f, 0.6029f, 0.6492f}, 1e-4f);
    EXPECT_EQ(&interactive, &PreviewInteractiveCameraPreset::viewDirection());  // computed once
    const Float3& thumbnail = PreviewThumbnailCameraPreset::viewDirection();
    expectNearPoint(thumbnail, {-0.5f, 0.70710677f, 0.5f}, 1e-6f);
    EXPECT_EQ(PreviewInteractiveCameraPreset::cameraNodeName, "KestradaMainCamera");
}

// ---- bounds ----------------------------------------------------------------------------

TEST(PreviewSceneBoundsTest, EmptySceneGetsTheDefaultBox) {
    scenegraph::Scene scene;
    ASSERT_TRUE(scene.rootNode()->addChild(Node::make("no geometry")).has_value());
    const Node& root = *scene.rootNode();
    // Both arguments are the root here, so the result is in the root's own space.
    const PreviewSceneBounds bounds = factory::worldGeometryBounds(root, root);
    expectNearPoint(bounds.center, {0, 0, 0}, 0);
    // With no geometry the default box is centred at the origin with extents 2, and the
    // largest-extent radius is half of 2, which is 1.
    expectNearPoint(bounds.extents, {2, 2, 2}, 0);
    EXPECT_FLOAT_EQ(bounds.radius, 1.0f);
    // The diagonal variant gives half of sqrt(2² + 2² + 2²) = sqrt(12) / 2 ≈ 1.7320508.
    EXPECT_NEAR(factory::worldGeometryThumbnailBounds(root, root).radius, 1.7320508f, 1e-6f);
    // The axis-aligned box of an empty node is a point: the smallest radius.
    const PreviewSceneBounds axis = factory::axisAlignedBounds(root);
    expectNearPoint(axis.extents, {0, 0, 0}, 0);
    // A point box would have radius 0, so 0.001 is the floor every variant applies.
    EXPECT_EQ(axis.radius, 0.001f);
}

TEST(PreviewSceneBoundsTest, PointSizedGeometryHasZeroExtentsAndTheSmallestRadius) {
    scenegraph::Scene scene;
    addGeometryNode(scene, {3, 4, 5}, {3, 4, 5});
    const Node& root = *scene.rootNode();
    for (const PreviewSceneBounds& b : {factory::worldGeometryBounds(root, root),
                                        factory::worldGeometryThumbnailBounds(root, root),
                                        factory::axisAlignedBounds(root), factory::axisAlignedThumbnailBounds(root)}) {
        expectNearPoint(b.center, {3, 4, 5}, 0);
        expectNearPoint(b.extents, {0, 0, 0}, 0);
        EXPECT_EQ(b.radius, 0.001f);
    }
}

TEST(PreviewSceneBoundsTest, RadiusByLargestExtentOrByDiagonal) {
    scenegraph::Scene scene;
    addGeometryNode(scene, {-1, -2, -3}, {1, 2, 3});  // extents 2, 4, 6
    const Node& root = *scene.rootNode();
    const PreviewSceneBounds world = factory::worldGeometryBounds(root, root);
    expectNearPoint(world.extents, {2, 4, 6}, 0);
    EXPECT_FLOAT_EQ(world.radius, 3.0f);
    // The diagonal of extents 2, 4, 6 is sqrt(4 + 16 + 36) = sqrt(56), and the radius is half of
    // it, whereas the largest-extent radius is 6 / 2 = 3.
    EXPECT_FLOAT_EQ(factory::worldGeometryThumbnailBounds(root, root).radius, 0.5f * std::sqrt(56.0f));
    EXPECT_FLOAT_EQ(factory::axisAlignedBounds(root).radius, 3.0f);
    EXPECT_FLOAT_EQ(factory::axisAlignedThumbnailBounds(root).radius, 0.5f * std::sqrt(56.0f));
}

TEST(PreviewSceneBoundsTest, WorldBoundsCoverTheTurnedCornersInTheRootsSpace) {
    scenegraph::Scene scene;
    auto node = addGeometryNode(scene, {-1, -1, -1}, {1, 1, 1});
    // A 45-degree turn about y swings the cube's corners to ±sqrt(2) in x and z, so the box grows
    // to 2·sqrt(2) there while y stays 2.
    node->setOrientation(scenegraph::Quat::fromAxisAngle({0, 1, 0}, std::numbers::pi / 4));
    node->setPosition({10, 0, 0});
    // The root's own transform does not move the result: it is in the root's space.
    scene.rootNode()->setPosition({500, 0, 0});
    const Node& root = *scene.rootNode();
    const PreviewSceneBounds b = factory::worldGeometryBounds(root, root);
    const float s = static_cast<float>(std::sqrt(2.0));
    expectNearPoint(b.center, {10, 0, 0});
    expectNearPoint(b.extents, {2 * s, 2, 2 * s});
}

TEST(PreviewSceneBoundsTest, NonFiniteCornersContributeNothing) {
    scenegraph::Scene scene;
    // Beyond the 32-bit range after conversion: every corner narrows to infinity.
    auto huge = addGeometryNode(scene, {1, 1, 1}, {2, 2, 2});
    // Corners of 1e39 and beyond exceed the largest float (about 3.4e38), so they narrow to
    // infinity and are skipped, leaving the default box.
    huge->setScale({1e39, 1e39, 1e39});
    const Node& root = *scene.rootNode();
    PreviewSceneBounds b = factory::worldGeometryBounds(root, root);
    expectNearPoint(b.center, {0, 0, 0}, 0);
    expectNearPoint(b.extents, {2, 2, 2}, 0);
    EXPECT_FLOAT_EQ(b.radius, 1.0f);

    // The second box alone sets the bounds, centre (2, 1, 1) and extents (4, 2, 2), which shows
    // the infinite node is still ignored once real geometry exists.
    addGeometryNode(scene, {0, 0, 0}, {4, 2, 2});
    b = factory::worldGeometryBounds(root, root);
    expectNearPoint(b.center, {2, 1, 1}, 0);
    expectNearPoint(b.extents, {4, 2, 2}, 0);
}

TEST(PreviewSceneBoundsTest, AxisAlignedExtentsAreNeverNegativeOrNaN) {
    // A not-a-number box (from a non-finite child transform) gives zero extents.
    auto root = Node::make();
    auto c = Node::make();
    c->setGeometry(boxGeometry({0, 0, 0}, {1, 1, 1}));
    // A NaN x position makes the box's x span NaN, and that is reported as 0; y is untouched and
    // keeps the box's height of 1.
    c->setPosition({std::numeric_limits<double>::quiet_NaN(), 0, 0});
    ASSERT_TRUE(root->addChild(c).has_value());
    const PreviewSceneBounds b = factory::axisAlignedThumbnailBounds(*root);
    EXPECT_EQ(b.extents.x, 0.0f);
    EXPECT_EQ(b.extents.y, 1.0f);
    EXPECT_GE(b.radius, 0.001f);
}

// ---- interactive camera ----------------------------------------------------------------

Vec3 forwardOf(const Node& node) { return node.worldTransform().transformVector({0, 0, -1}).normalized(); }

// Widens the float centre to double so the distance is measured in the node's double precision.
double distanceTo(const Node& node, const Float3& center) {
    return (node.worldPosition() - scenegraph::widen(center)).length();
}

TEST(InteractiveCameraTest, DistanceAndOrthographicScaleFitTheRadius) {
    const struct {
        float radius;
        double distance, orthographicScale;
    } cases[] = {
        {0.001f, 1.5, std::tan(std::numbers::pi / 6) * 1.5},  // raised to the minimum distance
        {10.0f, 25.98076, 15.0},
        {1.0f, 2.598076, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        // Distance and scale are expected to match for both projections; only the projection flag
        // differs.
        for (const bool orthographic : {false, true}) {
            const auto node = factory::makeInteractiveCameraNode({1, 2, 3}, c.radius, orthographic, {0, 0, 1});
            ASSERT_NE(node->camera(), nullptr);
            const scenegraph::Camera& camera = *node->camera();
            EXPECT_NEAR(distanceTo(*node, {1, 2, 3}), c.distance, 1e-4);
            EXPECT_NEAR(camera.orthographicScale, c.orthographicScale, 1e-4);
            EXPECT_EQ(camera.usesOrthographicProjection, orthographic);
            EXPECT_EQ(camera.yFov, 60);
            EXPECT_EQ(camera.zNear, 0.1);
            // Casting the float product 100 · radius to double makes the exact comparison use the
            // same rounding as the factory.
            EXPECT_EQ(camera.zFar, static_cast<double>(100.0f * c.radius));
        }
    }
}

TEST(InteractiveCameraTest, UsesThe32BitPiConstant) {
    // tan(60 * 3.1415925 / 180 * 0.5) in 32 bits, times the distance 1.5 * 10 / t.
    const float t = std::tan(60.0f * 3.1415925f / 180.0f * 0.5f);
    const auto node = factory::makeInteractiveCameraNode({0, 0, 0}, 10.0f, false, {0, 0, 1});
    // Computing (10 / t) · 1.5 in float in this order reproduces the factory's rounding, which is
    // what lets the scale be checked with EXPECT_EQ.
    const float distance = (10.0f / t) * 1.5f;
    EXPECT_EQ(node->camera()->orthographicScale, static_cast<double>(t * distance));
    EXPECT_NEAR(node->position().z, distance, 1e-5);
}

TEST(InteractiveCameraTest, NodeIsNamedUnattachedAndLooksAtTheCentre) {
    const Float3 center{100, -20, 7};
    // Direction (3, 0, 4) has length 5, so the camera sits along (0.6, 0, 0.8) and looks along its
    // negation.
    const auto node = factory::makeInteractiveCameraNode(center, 2.0f, false, {3, 0, 4});
    EXPECT_EQ(node->name(), "KestradaMainCamera");
    EXPECT_EQ(node->parent(), nullptr);
    // Placed along the normalized direction, looking back at the centre.
    const Vec3 offset = node->worldPosition() - scenegraph::widen(center);
    const Vec3 unit = offset.normalized();
    EXPECT_NEAR(unit.x, 0.6, 1e-6);
    EXPECT_NEAR(unit.z, 0.8, 1e-6);
    const Vec3 forward = forwardOf(*node);
    EXPECT_NEAR(forward.x, -0.6, 1e-6);
    EXPECT_NEAR(forward.z, -0.8, 1e-6);
}

TEST(InteractiveCameraTest, ZeroOrNaNDirectionFallsBackToThePreset) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A direction of length 1e-5 also falls back to the preset, just as zero and NaN do.
    for (const Float3 direction : {Float3{0, 0, 0}, Float3{1e-5f, 0, 0}, Float3{nan, 0, 0}}) {
        const auto node = factory::makeInteractiveCameraNode({0, 0, 0}, 1.0f, false, direction);
        const Vec3 unit = node->worldPosition().normalized();
        const Float3& preset = PreviewInteractiveCameraPreset::viewDirection();
        EXPECT_NEAR(unit.x, preset.x, 1e-5);
        EXPECT_NEAR(unit.y, preset.y, 1e-5);
        EXPECT_NEAR(unit.z, preset.z, 1e-5);
    }
}

TEST(InteractiveCameraTest, FramesAModelFarFromTheOrigin) {
    scenegraph::Scene scene;
    // A 10 × 4 × 10 box centred at (1005, 2002, -505) has radius 5, so the camera stands 1.5 · 5 /
    // tan(30°) ≈ 12.99 away; the 1e-9 dot check shows the aim stays exact far from the origin.
    addGeometryNode(scene, {1000, 2000, -510}, {1010, 2004, -500});
    const Node& root = *scene.rootNode();
    const PreviewSceneBounds bounds = factory::worldGeometryBounds(root, root);
    expectNearPoint(bounds.center, {1005, 2002, -505});
    const auto camera = factory::makeInteractiveCameraNode(bounds.center, bounds.radius, false,
                                                           PreviewInteractiveCameraPreset::viewDirection());
    const Vec3 toModel = (scenegraph::widen(bounds.center) - camera->worldPosition()).normalized();
    const Vec3 forward = forwardOf(*camera);
    EXPECT_NEAR(scenegraph::dot(forward, toModel), 1.0, 1e-9);
    EXPECT_NEAR(distanceTo(*camera, bounds.center), 1.5 * 5 / std::tan(std::numbers::pi / 6), 1e-2);
}

// ---- thumbnail camera ------------------------------------------------------------------

TEST(ThumbnailCameraTest, OrthographicScaleFollowsTheAspectRatio) {
    const float radius = 2.0f;
    const struct {
        // Scale over radius is 1.18 whenever width is at least height or the aspect is infinite;
        // below 1 it is divided by the aspect, which has a floor of 0.001, giving 1180 at aspect
        // 0.
        double width, height, scaleOverRadius;
    } cases[] = {
        {200, 100, 1.18},   // wide: the height limits
        {100, 200, 2.36},   // tall: radius / 0.5
        {100, 100, 1.18},
        {200, 0, 1.18},     // aspect infinite
        {0, 200, 1180},     // aspect 0: radius / 0.001
        {0, 0, 1.18},       // no size at all: framed as a square
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const auto node = factory::makeThumbnailCameraNode({0, 0, 0}, radius, {c.width, c.height});
        ASSERT_NE(node->camera(), nullptr);
        EXPECT_TRUE(node->camera()->usesOrthographicProjection);
        EXPECT_NEAR(node->camera()->orthographicScale / radius, c.scaleOverRadius, 1e-3);
    }
}

TEST(ThumbnailCameraTest, StandsFourRadiiAwayWithTheFarPlaneFourteenRadiiOut) {
    const Float3 center{-3, 8, 1};
    const float radius = 5.0f;
    const auto node = factory::makeThumbnailCameraNode(center, radius, {64, 64});
    // Unlike the interactive camera, the thumbnail node gets no name.
    EXPECT_TRUE(node->name().empty());
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_NEAR(distanceTo(*node, center), 4 * radius, 1e-4);
    EXPECT_EQ(node->camera()->zNear, 0.1);
    // With radius 5 the far plane lies at 70, fourteen radii out, while the camera stands 20 away.
    EXPECT_EQ(node->camera()->zFar, 14.0 * radius);
    const Vec3 unit = (node->worldPosition() - scenegraph::widen(center)).normalized();
    EXPECT_NEAR(unit.x, -0.5, 1e-6);
    EXPECT_NEAR(unit.y, 0.70710677, 1e-6);
    EXPECT_NEAR(unit.z, 0.5, 1e-6);
    const Vec3 forward = forwardOf(*node);
    // A forward vector opposite the offset means the camera looks straight back at the centre.
    EXPECT_NEAR(scenegraph::dot(forward, unit), -1.0, 1e-9);
    // Level: the picture's horizontal stays horizontal.
    EXPECT_NEAR(node->worldTransform().transformVector({1, 0, 0}).y, 0.0, 1e-9);
}

}  // namespace
}  // namespace orvalis
