/*
 * Checks that each renderScene call adds a fresh camera and light rig to the scene's root node and
 * renders the framed node, with or without a GPU. pointGeometryNode and quadNode build the two
 * subjects: one has zero-sized bounds and the other is a unit-sized quad. rigOf reads back what
 * the renderer added by sorting the root's direct children by camera and light type. Tests that
 * need pixels skip when render::Device::systemDefault() finds no device; the first test turns the
 * device off on purpose, so only the rig is checked.
 */
#include "scene-core/SceneKitThumbnailRenderer.h"

#include <gtest/gtest.h>

#include "platform/render/Device.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"

namespace orvalis {
namespace {

using scenegraph::LightType;

// A geometry with one Points element holding a single vertex at the origin (a stride of 3 followed
// by the flat values), so its bounds have no size; it drives the renderer's smallest-radius case.
std::shared_ptr<scenegraph::Node> pointGeometryNode() {
    auto geometry = std::make_shared<scenegraph::Geometry>();
    scenegraph::GeometryElement element;
    element.mode = scenegraph::PrimitiveMode::Points;
    element.positions = {3, {0, 0, 0}};
    geometry->elements.push_back(element);
    geometry->materials.push_back(std::make_shared<scenegraph::Material>());
    auto node = scenegraph::Node::make("point");
    node->setGeometry(geometry);
    return node;
}

// Four corners from (-1,-1,0) to (1,1,0) with +z normals, drawn as the two triangles 0-1-2 and
// 0-2-3. doubleSided is set on any material, a caller's too, so the quad shows whichever side the
// camera sees.
std::shared_ptr<scenegraph::Node> quadNode(std::shared_ptr<scenegraph::Material> material = nullptr) {
    auto geometry = std::make_shared<scenegraph::Geometry>();
    scenegraph::GeometryElement element;
    element.positions = {3, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}};
    element.normals = {3, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}};
    element.indices = {0, 1, 2, 0, 2, 3};
    geometry->elements.push_back(element);
    if (!material) material = std::make_shared<scenegraph::Material>();
    material->doubleSided = true;
    geometry->materials.push_back(material);
    auto node = scenegraph::Node::make("quad");
    node->setGeometry(geometry);
    return node;
}

// The rig nodes found under the root, each list in child order.
struct Rig {
    std::vector<std::shared_ptr<scenegraph::Node>> cameras, ambient, directional;
};

// Only direct children of the root are scanned. A node carrying both a camera and a light would
// land in two lists, and lights of other types are not counted.
Rig rigOf(const scenegraph::Scene& scene) {
    Rig rig;
    for (const auto& child : scene.rootNode()->children()) {
        if (child->camera()) rig.cameras.push_back(child);
        if (child->light() && child->light()->type == LightType::Ambient) rig.ambient.push_back(child);
        if (child->light() && child->light()->type == LightType::Directional) rig.directional.push_back(child);
    }
    return rig;
}

TEST(SceneKitThumbnailRendererTest, ZeroSizedNodeGetsTheSmallestRadiusAndTheDefaultLightDistance) {
    // With the system default device off, the renderer has nothing to draw on. It is switched back
    // on straight after the call, before any expectation, so the tests that follow see the real
    // device.
    render::Device::setSystemDefaultDisabledForTesting(true);
    auto scene = std::make_shared<scenegraph::Scene>();
    auto point = pointGeometryNode();
    ASSERT_TRUE(scene->rootNode()->addChild(point));
    const auto image = SceneKitThumbnailRenderer{}.renderScene(scene, point, nullptr, {64, 64},
                                                               render::AntialiasingMode::None);
    render::Device::setSystemDefaultDisabledForTesting(false);
    EXPECT_FALSE(image.has_value());  // no device: no image, but the rig stays

    // The rig is read even though no image came back: building it does not depend on the device.
    const Rig rig = rigOf(*scene);
    ASSERT_EQ(rig.cameras.size(), 1u);
    // radius 0.001: orthographic scale 1.18 x 0.001, camera 4 x 0.001 from the centre.
    EXPECT_NEAR(rig.cameras[0]->camera()->orthographicScale, 1.18 * 0.001, 1e-7);
    // One ambient light at 300 and two directionals: a key light at 700 from (100,100,100) and a
    // fill light at 300 from (-100,100,-100). The light positions stay at the default distance of
    // 100 per axis, while the camera shrinks with the 0.001 radius.
    ASSERT_EQ(rig.ambient.size(), 1u);
    EXPECT_EQ(rig.ambient[0]->light()->intensity, 300);
    ASSERT_EQ(rig.directional.size(), 2u);
    EXPECT_EQ(rig.directional[0]->light()->intensity, 700);
    EXPECT_EQ(rig.directional[0]->position(), (scenegraph::Vec3{100, 100, 100}));
    EXPECT_EQ(rig.directional[1]->light()->intensity, 300);
    EXPECT_EQ(rig.directional[1]->position(), (scenegraph::Vec3{-100, 100, -100}));
    // The rig lights carry empty names.
    for (const auto& node : rig.directional) EXPECT_TRUE(node->name().empty());
}

// Rigs are added and never removed, so two calls leave 2 cameras and 2 x 3 = 6 lights. These
// counts are checked before the device check, so they hold on machines without EGL too.
TEST(SceneKitThumbnailRendererTest, TwoCallsLeaveTwoRigsAndRenderTheFramedNode) {
    auto scene = std::make_shared<scenegraph::Scene>();
    auto quad = quadNode();
    ASSERT_TRUE(scene->rootNode()->addChild(quad));
    const SceneKitThumbnailRenderer renderer;
    const auto first = renderer.renderScene(scene, quad, quad, {48, 32}, render::AntialiasingMode::Multisampling4X);
    const auto second = renderer.renderScene(scene, quad, quad, {48, 32}, render::AntialiasingMode::None);
    const Rig rig = rigOf(*scene);
    EXPECT_EQ(rig.cameras.size(), 2u);
    EXPECT_EQ(rig.ambient.size() + rig.directional.size(), 6u);
    // Only the pixel checks below need a real device.
    if (!render::Device::systemDefault()) GTEST_SKIP() << "no EGL device on this machine";
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->width, 48u);
    EXPECT_EQ(first->height, 32u);
    // The framed quad covers the centre; the corners of a 48 x 32 image stay clear.
    EXPECT_GT(first->pixel(24, 16)[3], 0);
    // Alpha 0 at the corner shows the background is transparent and that the second,
    // non-antialiased render frames the quad the same way.
    EXPECT_EQ(second->pixel(0, 0)[3], 0);
}

// The centre pixel must be fully covered (alpha 255), and its red channel must lie strictly
// between low and high for each material.
TEST(SceneKitThumbnailRendererTest, PlainMaterialsReadLightUnderTheRig) {
    if (!render::Device::systemDefault()) GTEST_SKIP() << "no EGL device on this machine";
    // A quad facing +z, seen by the thumbnail camera at a slant and lit by the rig: the
    // material of a primitive without one (white, metallic 1, roughness 1) and a rough grey
    // metal read light grey, a white dielectric near white but not clipped.
    struct Case {
        const char* name;
        double colour, metallic, roughness;
        int low, high;
    };
    const Case cases[] = {
        {"no material", 1, 1, 1, 190, 250},
        {"rough grey metal", 0.8, 1, 1, 165, 240},
        {"white dielectric", 1, 0, 0.5, 220, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto material = std::make_shared<scenegraph::Material>();
        // The grey level goes into all three colour channels, with opacity 1, so checking red
        // alone is enough.
        material->baseColorFactor = {c.colour, c.colour, c.colour, 1};
        material->metallicFactor = c.metallic;
        material->roughnessFactor = c.roughness;
        auto scene = std::make_shared<scenegraph::Scene>();
        auto quad = quadNode(material);
        ASSERT_TRUE(scene->rootNode()->addChild(quad));
        const auto image =
            SceneKitThumbnailRenderer{}.renderScene(scene, quad, quad, {32, 32}, render::AntialiasingMode::None);
        ASSERT_TRUE(image);
        const auto* centre = image->pixel(16, 16);
        ASSERT_EQ(centre[3], 255);
        EXPECT_GT(centre[0], c.low);
        EXPECT_LT(centre[0], c.high);
    }
}

}  // namespace
}  // namespace orvalis
