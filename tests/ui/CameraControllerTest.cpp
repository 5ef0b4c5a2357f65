// The scene view's default camera controller: orbit turntable about its target, vertical
// limits, zoom in both projections, and inertia.
#include "platform/ui/CameraController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvalis::ui {
namespace {

using scenegraph::Vec3;

// Builds a camera node under a root, sets the camera at `position` and aims it at `target` with
// lookAt, then hands the node to the controller, so every test starts with the camera facing the
// point it orbits.
struct Rig {
    std::shared_ptr<scenegraph::Node> root = scenegraph::Node::make("root");
    std::shared_ptr<scenegraph::Node> camera = scenegraph::Node::make("camera");
    CameraController controller;

    explicit Rig(const Vec3& position, const Vec3& target = {}) {
        camera->setCamera(std::make_shared<scenegraph::Camera>());
        (void)root->addChild(camera);
        camera->setPosition(position);
        camera->lookAt(target);
        controller.target = target;
        controller.setPointOfView(camera);
    }
    // Distance from the camera's world position to the controller's target; the orbit tests check
    // that rotating leaves it unchanged.
    double distance() const { return (camera->worldPosition() - controller.target).length(); }
    // The camera's -z axis in world space.
    Vec3 forward() const { return camera->worldTransform().transformVector({0, 0, -1}).normalized(); }
};

TEST(CameraControllerTest, OrbitingKeepsTheDistanceAndLooksAtTheTarget) {
    const Vec3 target{1, 2, 3};
    Rig rig(target + Vec3{0, 0, 5}, target);
    // The camera starts at offset (0, 0, 5) from the target; a 90-degree yaw should carry it to
    // offset (-5, 0, 0), still 5 units away.
    rig.controller.rotate(90, 0);  // a quarter turn about +y
    EXPECT_NEAR(rig.distance(), 5, 1e-9);
    const Vec3 p = rig.camera->worldPosition() - target;
    EXPECT_NEAR(p.x, -5, 1e-9);  // turned to the camera's left
    EXPECT_NEAR(p.y, 0, 1e-9);
    EXPECT_NEAR(p.z, 0, 1e-9);
    const Vec3 toTarget = (target - rig.camera->worldPosition()).normalized();
    // The forward axis must match the unit vector toward the target, so the controller turns the
    // camera to keep aiming at it after moving it.
    EXPECT_NEAR((rig.forward() - toTarget).length(), 0, 1e-9);

    // A 30-degree pitch should show up exactly in verticalAngle, with the radius still 5.
    rig.controller.rotate(0, 30);
    EXPECT_NEAR(rig.controller.verticalAngle(), 30, 1e-9);
    EXPECT_NEAR(rig.distance(), 5, 1e-9);
    // Turntable: the camera's x axis stays level.
    EXPECT_NEAR(rig.camera->worldTransform().transformVector({1, 0, 0}).y, 0, 1e-9);
}

TEST(CameraControllerTest, VerticalLimitsHoldInBothDirections) {
    struct Case {
        double minimum, maximum, pitch, expected;
    };
    // Each case gives the limits, the total pitch asked for, and where the angle should stop;
    // equal minimum and maximum of 0 count as no limits, which still stop at 89.9.
    const Case cases[] = {
        {-89, 89, 500, 89},
        {-89, 89, -500, -89},
        {-10, 45, 60, 45},
        {-10, 45, -60, -10},
        {0, 0, 500, 89.9},  // no limits: stops short of the pole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        Rig rig({0, 0, 4});
        rig.controller.minimumVerticalAngle = c.minimum;
        rig.controller.maximumVerticalAngle = c.maximum;
        // The pitch is split into 20 steps (500 / 20 = 25 degrees each, plus a 7-degree yaw), so
        // the clamp has to hold as the angle builds up, not only on a single large step.
        for (int i = 0; i < 20; ++i) rig.controller.rotate(7, c.pitch / 20);
        EXPECT_NEAR(rig.controller.verticalAngle(), c.expected, 1e-6);
        EXPECT_NEAR(rig.distance(), 4, 1e-9);
    }
}

TEST(CameraControllerTest, ZoomMovesAlongTheLineToTheTargetOrScalesAnOrthographicCamera) {
    Rig rig({3, 4, 0});
    // Zoom scales the distance to the target: (3, 4, 0) is 5 away, and a factor of 0.5 brings it
    // to (1.5, 2, 0), 2.5 away; a factor of 4 then gives 10.
    rig.controller.zoom(0.5);
    EXPECT_NEAR(rig.camera->worldPosition().x, 1.5, 1e-12);
    EXPECT_NEAR(rig.camera->worldPosition().y, 2, 1e-12);
    rig.controller.zoom(4);
    EXPECT_NEAR(rig.distance(), 10, 1e-12);
    // Zero, negative, infinite and NaN factors must each leave the distance at 10.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) rig.controller.zoom(bad);
    EXPECT_NEAR(rig.distance(), 10, 1e-12);

    rig.camera->camera()->usesOrthographicProjection = true;
    rig.camera->camera()->orthographicScale = 2;
    // With orthographic projection the factor scales orthographicScale (2 × 0.5 = 1) and leaves
    // the camera's position alone.
    rig.controller.zoom(0.5);
    EXPECT_DOUBLE_EQ(rig.camera->camera()->orthographicScale, 1);
    EXPECT_NEAR(rig.distance(), 10, 1e-12);  // the camera stays where it is
}

TEST(CameraControllerTest, ACameraOnItsTargetOrAtANonFinitePlaceIsLeftAlone) {
    for (const Vec3& place : {Vec3{0, 0, 0}, Vec3{std::nan(""), 0, 1}, Vec3{0, std::numeric_limits<double>::infinity(), 0}}) {
        Rig rig({0, 0, 1});
        // The node is moved after the controller already holds it: onto the target (distance zero)
        // or to a non-finite place.
        rig.camera->setPosition(place);
        rig.controller.rotate(30, 30);
        rig.controller.zoom(0.5);
        const Vec3 after = rig.camera->position();
        // NaN never equals itself, so x matches when both values are NaN; infinity does compare
        // equal to infinity.
        EXPECT_TRUE((after.x == place.x || (std::isnan(after.x) && std::isnan(place.x))) && after.y == place.y && after.z == place.z);
    }
}

TEST(CameraControllerTest, AFlingKeepsTurningSlowerUntilItStops) {
    Rig rig({0, 0, 5});
    rig.controller.inertiaEnabled = true;
    rig.controller.beginInteraction();
    // Five drags of 3 degrees over 0.016 s each, 3 / 0.016 = 187.5 degrees per second, which
    // endInteraction turns into a fling.
    for (int i = 0; i < 5; ++i) rig.controller.dragBy(3, 0, 0.016);  // about 190 degrees per second
    rig.controller.endInteraction();
    ASSERT_TRUE(rig.controller.isTurning());
    const Vec3 before = rig.camera->worldPosition();
    rig.controller.step(0.016);
    const double first = (rig.camera->worldPosition() - before).length();
    EXPECT_GT(first, 0);
    int steps = 0;
    while (rig.controller.step(0.016) && steps < 1000) ++steps;
    EXPECT_LT(steps, 1000);
    EXPECT_FALSE(rig.controller.isTurning());
    EXPECT_NEAR(rig.distance(), 5, 1e-9);

    // Without inertia, or after the node is assigned again, nothing goes on turning.
    rig.controller.beginInteraction();
    rig.controller.dragBy(3, 0, 0.016);
    rig.controller.endInteraction();
    ASSERT_TRUE(rig.controller.isTurning());
    // Assigning the same node again ends the fling that is under way.
    rig.controller.setPointOfView(rig.camera);
    EXPECT_FALSE(rig.controller.isTurning());
    rig.controller.inertiaEnabled = false;
    rig.controller.beginInteraction();
    rig.controller.dragBy(3, 0, 0.016);
    rig.controller.endInteraction();
    EXPECT_FALSE(rig.controller.isTurning());
}

TEST(CameraControllerTest, APointOfViewUnderATransformedParentOrbitsInWorldSpace) {
    auto root = scenegraph::Node::make();
    auto parent = scenegraph::Node::make();
    parent->setPosition({10, 0, 0});
    parent->setScale({2, 2, 2});
    (void)root->addChild(parent);
    auto camera = scenegraph::Node::make();
    (void)parent->addChild(camera);
    // Because the parent is scaled by 2 and moved to (10, 0, 0), local (0, 0, 2) is world (10, 0,
    // 4), 4 away from the target; a half turn must reach world (10, 0, -4), not a point computed
    // in local units.
    camera->setPosition({0, 0, 2});  // world (10, 0, 4)
    CameraController controller;
    controller.target = {10, 0, 0};
    controller.setPointOfView(camera);
    controller.rotate(180, 0);
    const Vec3 world = camera->worldPosition();
    EXPECT_NEAR(world.x, 10, 1e-9);
    EXPECT_NEAR(world.z, -4, 1e-9);
}

}  // namespace
}  // namespace orvalis::ui
