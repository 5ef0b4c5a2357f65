// The preview's camera limits: distance ranges from the model's size, the repeating clamp
// along the line of sight, and the vertical limits while the user drags.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <limits>

#include "PreviewTestSupport.h"

namespace orvalis::test {
namespace {

using scenegraph::Vec3;

void setWorld(scenegraph::Node& node, const Vec3& world) {
    node.setPosition(node.parent() ? node.parent()->convertPosition(world, nullptr) : world);
}

// The range itself is tested with the camera arithmetic; here the controller takes it up
// with the orbit target and the vertical limits.
TEST_F(PreviewTest, DistanceLimitsFollowTheModelsRadius) {
    controller->view();
    struct Case {
        float radius, minimum, maximum;
    };
    for (const Case& c : {Case{10, 3, 500}, Case{0, 0.1f, 100}}) {
        SCOPED_TRACE(c.radius);
        controller->configureCameraTarget({1, 2, 3}, c.radius);
        EXPECT_FLOAT_EQ(controller->zoomMinDistance, c.minimum);
        EXPECT_FLOAT_EQ(controller->zoomMaxDistance, c.maximum);
        EXPECT_FLOAT_EQ(controller->lastCameraRadius, std::max(0.001f, c.radius));
        const auto& camera = controller->scnView->defaultCameraController();
        EXPECT_EQ(camera.minimumVerticalAngle, -89);
        EXPECT_EQ(camera.maximumVerticalAngle, 89);
        EXPECT_EQ(camera.target, (Vec3{1, 2, 3}));
    }
}

// The clamp runs by itself every 0.1 s: a camera moved out of range comes back onto the
// nearest allowed distance, on the same line through the orbit centre.
TEST_F(PreviewTest, TheRepeatingClampPullsTheCameraBackAlongTheSameLine) {
    settle({show(modelPath("Duck"))});
    ASSERT_TRUE(controller->cameraClampTimer && controller->cameraClampTimer->isValid());
    EXPECT_EQ(controller->cameraClampTimer->interval(), std::chrono::milliseconds(100));
    const auto camera = controller->scnView->pointOfView();
    ASSERT_TRUE(camera);
    const Vec3 centre = scenegraph::widen(controller->orbitCenter);
    const Vec3 direction = (camera->worldPosition() - centre).normalized();
    struct Case {
        double distance, expected;
    };
    for (const Case& c : {Case{controller->zoomMinDistance * 0.2, controller->zoomMinDistance},
                          Case{controller->zoomMaxDistance * 3.0, controller->zoomMaxDistance}}) {
        SCOPED_TRACE(c.distance);
        setWorld(*camera, centre + direction * c.distance);
        ASSERT_TRUE(waitFor([&] { return std::fabs((camera->worldPosition() - centre).length() - c.expected) < 1e-3; }, 3000));
        EXPECT_NEAR(((camera->worldPosition() - centre).normalized() - direction).length(), 0, 1e-5);
    }

    // Within range, or too close to the centre to have a direction, nothing moves.
    for (const Vec3& place : {centre + direction * (controller->zoomMinDistance * 2.0), centre}) {
        setWorld(*camera, place);
        const Vec3 before = camera->position();
        controller->clampCameraDistance();
        EXPECT_EQ(camera->position(), before);
    }
    const Vec3 nowhere{std::numeric_limits<double>::quiet_NaN(), 0, 0};
    camera->setPosition(nowhere);
    controller->clampCameraDistance();
    EXPECT_TRUE(std::isnan(camera->position().x));
}

TEST_F(PreviewTest, OrbitingCannotPassEightyNineDegreesAboveOrBelowTheHorizon) {
    settle({show(modelPath("Box"))});
    ui::SceneView* view = controller->scnView;
    const auto& camera = view->defaultCameraController();
    const QPoint centre(300, 200);
    for (const int direction : {1, -1}) {
        SCOPED_TRACE(direction);
        QTest::mousePress(view, Qt::LeftButton, {}, centre);
        for (int step = 1; step <= 30; ++step) QTest::mouseMove(view, centre + QPoint(0, direction * step * 12));
        QTest::mouseRelease(view, Qt::LeftButton, {}, centre + QPoint(0, direction * 360), 300);
        EXPECT_NEAR(camera.verticalAngle(), direction * 89.0, 1e-3);
    }
}

}  // namespace
}  // namespace orvalis::test
