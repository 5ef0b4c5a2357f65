/*
 * Checks, without a GPU, the step that turns a scene graph into a Frame. projectionMatrix builds
 * the clip-space matrix for a camera and an aspect ratio, and buildFrame collects the ambient
 * light, lights, draws, camera position and projection from a scene. Each test assembles a small
 * scene with the RenderTestScenes.h helpers, builds one frame and compares its fields with values
 * worked out by hand. buildFrame takes the scene, an optional point-of-view node (null lets it
 * choose a scene camera), a flag asking for a headlight, and a last number that is 1 in every call
 * here.
 */
#include <gtest/gtest.h>

#include "RenderTestScenes.h"
#include "platform/render/internal/FrameBuilder.h"

namespace orvalis::render {
namespace {

using namespace orvalis::render::test;

// Clip-space y of a camera-space point.
Vec3 project(const scenegraph::Mat4& projection, const Vec3& p) { return projection.transformPoint(p); }

// With the default 60 degree camera, a point 10 units ahead at height 10 · tan 30° ≈ 5.77 must
// land on the top edge (y 1). With aspect 2 the right edge is twice as far out, at x ≈ 11.55. The
// near and far planes map to depth −1 and +1, so these checks also rest on the Camera defaults for
// zNear and zFar.
TEST(FrameBuilder, PerspectiveUsesTheVerticalFieldOfViewAndTheAspectRatio) {
    scenegraph::Camera camera;  // 60 degrees
    const auto projection = projectionMatrix(camera, 2.0);
    const double halfHeightAt10 = 10 * std::tan(30 * M_PI / 180);
    const Vec3 top = project(projection, {0, halfHeightAt10, -10});
    EXPECT_NEAR(top.y, 1.0, 1e-9);
    const Vec3 right = project(projection, {2 * halfHeightAt10, 0, -10});
    EXPECT_NEAR(right.x, 1.0, 1e-9) << "the horizontal extent follows the aspect ratio";
    EXPECT_NEAR(project(projection, {0, 0, -camera.zNear}).z, -1.0, 1e-9);
    EXPECT_NEAR(project(projection, {0, 0, -camera.zFar}).z, 1.0, 1e-9);
}

// orthographicScale is the half height: with scale 3, y = 3 reaches the top edge, and with aspect
// 1.5 the half width is 3 · 1.5 = 4.5. The third check moves the point ten times deeper and still
// expects y 1.
TEST(FrameBuilder, OrthographicScaleIsHalfTheVisibleHeight) {
    scenegraph::Camera camera;
    camera.usesOrthographicProjection = true;
    camera.orthographicScale = 3;
    const auto projection = projectionMatrix(camera, 1.5);
    EXPECT_NEAR(project(projection, {0, 3, -5}).y, 1.0, 1e-9);
    EXPECT_NEAR(project(projection, {4.5, 0, -5}).x, 1.0, 1e-9);
    EXPECT_NEAR(project(projection, {0, 3, -50}).y, 1.0, 1e-9) << "no perspective shrinking";
}

// Intensity is divided by 1000 and multiplied by the colour. The ambient light of 300 becomes
// frame.ambient 0.3, and the directional light of 700 with colour (1, 0.5, 0) becomes radiance
// (0.7, 0.35, 0). Ambient lights are folded into frame.ambient rather than listed, so only one
// entry remains in frame.lights.
TEST(FrameBuilder, LightsUseColourTimesIntensityOverThousand) {
    scenegraph::Scene scene;
    auto ambient = scenegraph::Node::make();
    ambient->setLight(std::make_shared<scenegraph::Light>());
    ambient->light()->type = scenegraph::LightType::Ambient;
    ambient->light()->intensity = 300;
    auto key = scenegraph::Node::make();
    key->setLight(std::make_shared<scenegraph::Light>());
    key->light()->type = scenegraph::LightType::Directional;
    key->light()->intensity = 700;
    key->light()->color = {1, 0.5, 0};
    // Placed at (1, 1, 1) and aimed at the origin, the light shines along (−1, −1, −1) normalised,
    // each component −1/√3 ≈ −0.577, which the last three checks expect.
    key->setPosition({1, 1, 1});
    key->lookAt({0, 0, 0});
    add(scene.rootNode(), ambient);
    add(scene.rootNode(), key);

    const Frame frame = buildFrame(scene, nullptr, true, 1.0);
    EXPECT_NEAR(frame.ambient.x, 0.3, 1e-12);
    ASSERT_EQ(frame.lights.size(), 1u) << "no headlight when the scene has lights";
    EXPECT_NEAR(frame.lights[0].radiance.x, 0.7, 1e-12);
    EXPECT_NEAR(frame.lights[0].radiance.y, 0.35, 1e-12);
    const double s = -1 / std::sqrt(3.0);
    EXPECT_NEAR(frame.lights[0].direction.x, s, 1e-9);
    EXPECT_NEAR(frame.lights[0].direction.y, s, 1e-9);
    EXPECT_NEAR(frame.lights[0].direction.z, s, 1e-9);
}

// With no scene light, the headlight appears only when the third argument is true. It is a
// directional light of radiance 1 pointing where the point of view looks: the camera at (0, 5, 0)
// looks at the origin, so the direction is straight down, y −1, and no ambient term is added.
TEST(FrameBuilder, HeadlightOnlyWhenAskedAndTheSceneHasNoLight) {
    scenegraph::Scene scene;
    add(scene.rootNode(), quadNode(litMaterial({1, 1, 1, 1}, 0, 1)));
    auto camera = cameraNode(false, 60);
    camera->setPosition({0, 5, 0});
    camera->lookAt({0, 0, 0});
    add(scene.rootNode(), camera);

    EXPECT_TRUE(buildFrame(scene, camera.get(), false, 1.0).lights.empty());
    const Frame lit = buildFrame(scene, camera.get(), true, 1.0);
    ASSERT_EQ(lit.lights.size(), 1u);
    EXPECT_EQ(lit.lights[0].type, FrameLightType::Directional);
    EXPECT_NEAR(lit.lights[0].direction.y, -1.0, 1e-9) << "shines where the point of view looks";
    EXPECT_NEAR(lit.lights[0].radiance.x, 1.0, 1e-12);
    EXPECT_EQ(lit.ambient, (Vec3{0, 0, 0}));

    // A hidden light does not light, so the headlight comes back.
    auto hidden = scenegraph::Node::make();
    hidden->setLight(std::make_shared<scenegraph::Light>());
    hidden->setHidden(true);
    add(scene.rootNode(), hidden);
    EXPECT_EQ(buildFrame(scene, camera.get(), true, 1.0).lights.size(), 1u);
}

// Only the parent is hidden. Its child is never hidden itself, yet both of the two draws
// disappear.
TEST(FrameBuilder, HiddenNodesAndTheirChildrenAreNotDrawn) {
    scenegraph::Scene scene;
    auto parent = quadNode(unlitMaterial({1, 0, 0, 1}));
    add(parent, quadNode(unlitMaterial({0, 1, 0, 1})));
    add(scene.rootNode(), parent);
    EXPECT_EQ(buildFrame(scene, nullptr, false, 1).draws.size(), 2u);
    parent->setHidden(true);
    EXPECT_TRUE(buildFrame(scene, nullptr, false, 1).draws.empty());
}

// With a null point of view the frame uses the scene's camera. A camera 7 units out on +z gives
// cameraPosition.z 7, and its 40 degree field of view gives projection element (1, 1) = 1 / tan
// 20° ≈ 2.747, the cotangent of half the vertical angle.
TEST(FrameBuilder, WithoutPointOfViewTheFirstSceneCameraLooks) {
    scenegraph::Scene scene;
    auto camera = cameraNode(false, 40, 7);
    add(scene.rootNode(), camera);
    const Frame frame = buildFrame(scene, nullptr, false, 1.0);
    EXPECT_NEAR(frame.cameraPosition.z, 7, 1e-12);
    EXPECT_NEAR(frame.projection.at(1, 1), 1 / std::tan(20 * M_PI / 180), 1e-9);
}

}  // namespace
}  // namespace orvalis::render
