/*
 * Renders small scenes through Renderer on a real GPU device and checks exact pixels of the
 * returned RasterImage. The fixture takes the system default Device in SetUp and skips every test
 * when there is none. render makes a fresh Renderer per call, gives it the scene, camera_ as point
 * of view and the default-lighting choice, snapshots at a scene time and size, and dumps the
 * picture when asked. Most scenes use orthoScene, whose camera of scale 2 maps world −2..2 onto 64
 * pixels, 16 pixels a unit, with row 0 at the top. Later tests keep one Renderer across frames,
 * scenes and threads, and a separate suite checks the limits on drawing cost.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <tuple>

#include "RenderTestScenes.h"
#include "platform/render/Renderer.h"

namespace orvalis::render {
namespace {

using namespace orvalis::render::test;
using scenegraph::Node;
using scenegraph::Scene;

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = Device::systemDefault();
        // GTEST_SKIP in SetUp stops the test before its body runs, so test bodies can use device_
        // without checking it.
        if (!device_) GTEST_SKIP() << "no EGL device with OpenGL 3.3 here (surfaceless Mesa or an EGL device)";
    }

    // A scene with an orthographic camera of scale 2 on +z, so that world (x, y) in [-2, 2]
    // fills a square image.
    std::shared_ptr<Scene> orthoScene() {
        auto scene = std::make_shared<Scene>();
        // Also stores the camera node in camera_, which render uses as the point of view. A test
        // that builds its own camera must assign camera_ before calling render.
        camera_ = cameraNode(true, 2);
        add(scene->rootNode(), camera_);
        return scene;
    }

    RasterImage render(const std::shared_ptr<Scene>& scene, std::uint32_t width = 64, std::uint32_t height = 64,
                       AntialiasingMode mode = AntialiasingMode::None, bool defaultLighting = false,
                       double time = 0) {
        // Each call makes a new Renderer on the shared device, so nothing is carried between
        // renders; tests that follow one renderer across frames build their own. The defaults are
        // 64 × 64, no multisampling, no headlight and scene time 0.
        Renderer renderer(device_);
        renderer.setScene(scene);
        renderer.setPointOfView(camera_);
        renderer.setAutoenablesDefaultLighting(defaultLighting);
        auto image = renderer.snapshot(time, width, height, mode);
        EXPECT_TRUE(image.has_value()) << (image ? "" : image.error().message);
        // A failed snapshot is recorded by the EXPECT above and replaced by an image of the
        // requested size, so the test's pixel reads stay in bounds.
        if (!image) return RasterImage(width, height);
        // The dump is named after the running test, so several renders in one test share one file
        // name.
        dumpImage(*image, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        return std::move(*image);
    }

    std::shared_ptr<Device> device_;
    std::shared_ptr<Node> camera_;
};

// Linear red 1 encodes to byte 255, so the quad's inside must read exactly (255, 0, 0, 255).
TEST_F(RendererTest, ColouredQuadFillsItsPixelsOnATransparentBackground) {
    auto scene = orthoScene();
    add(scene->rootNode(), quadNode(unlitMaterial({1, 0, 0, 1})));
    const RasterImage image = render(scene);
    ASSERT_EQ(image.width, 64u);
    // World [-1, 1] of [-2, 2] covers pixels 16 to 47 in both directions.
    const Span row = opaqueSpanInRow(image, 32);
    const Span column = opaqueSpanInColumn(image, 32);
    EXPECT_EQ(row.first, 16);
    EXPECT_EQ(row.last, 47);
    EXPECT_EQ(column.first, 16);
    EXPECT_EQ(column.last, 47);
    const Rgba inside = at(image, 20, 40);
    EXPECT_EQ(inside.r, 255);
    EXPECT_EQ(inside.g, 0);
    EXPECT_EQ(inside.b, 0);
    EXPECT_EQ(inside.a, 255);
    // Without a scene background, the rest of the picture is transparent black: alpha 0 and no
    // colour.
    const Rgba corner = at(image, 2, 2);
    EXPECT_EQ(corner.a, 0);
    EXPECT_EQ(corner.r + corner.g + corner.b, 0);
}

TEST_F(RendererTest, SceneBackgroundColourFillsTheRest) {
    auto scene = orthoScene();
    scene->background = Vec4{0, 0, 1, 1};
    add(scene->rootNode(), quadNode(unlitMaterial({1, 0, 0, 1})));
    const RasterImage image = render(scene);
    // (1, 62) is near the bottom-left corner, far from the quad's pixels 16 to 47, so it shows the
    // opaque blue background.
    const Rgba corner = at(image, 1, 62);
    EXPECT_EQ(corner.b, 255);
    EXPECT_EQ(corner.r, 0);
    EXPECT_EQ(corner.a, 255);
    EXPECT_EQ(at(image, 32, 32).r, 255);
}

TEST_F(RendererTest, RowsRunTopToBottom) {
    auto scene = orthoScene();
    // A quad of half size 0.5 centred at y 1.5 spans world y 1 to 2, pixels 0 to 15 counted from
    // the top. Row 4 covered and row 59 empty fixes image row 0 as the top of the view.
    add(scene->rootNode(), quadNode(unlitMaterial({0, 1, 0, 1}), 0.5, {0, 1.5, 0}));  // near the top
    const RasterImage image = render(scene);
    EXPECT_EQ(at(image, 32, 4).a, 255);
    EXPECT_EQ(at(image, 32, 59).a, 0);
}

TEST_F(RendererTest, OrthographicAndPerspectiveFraming) {
    struct Case {
        const char* name;
        bool orthographic;
        double scaleOrFov;
        std::uint32_t width;
        int expectedRowFirst, expectedRowLast, expectedColumnFirst, expectedColumnLast;
    };
    // Quad of half size 1 at distance 5. Perspective 60 degrees: 1 / (5 tan 30) of the half
    // height, 11.09 px of 32 -> pixels 21..42. Orthographic 2.5: 12.8 px -> 19..44; a wider
    // image shows more horizontally, not a stretched quad.
    const Case cases[] = {
        {"perspective", false, 60, 64, 21, 42, 21, 42},
        {"orthographic", true, 2.5, 64, 19, 44, 19, 44},
        {"orthographic wide", true, 2, 128, 48, 79, 16, 47},
        {"perspective wide", false, 60, 128, 53, 74, 21, 42},
    };
    // In the wide cases the centre column is 64 and the pixels per unit are unchanged.
    // Orthographic scale 2 gives 64 ± 16, columns 48 to 79, and perspective gives 64 ± 11.09,
    // columns 53 to 74, while the vertical spans match the square cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = std::make_shared<Scene>();
        camera_ = cameraNode(c.orthographic, c.scaleOrFov, 5);
        add(scene->rootNode(), camera_);
        add(scene->rootNode(), quadNode(unlitMaterial({1, 1, 1, 1})));
        const RasterImage image = render(scene, c.width, 64);
        const Span row = opaqueSpanInRow(image, 32);
        // row is the horizontal extent through the middle row, and column is the vertical extent
        // through the middle column at c.width / 2.
        const Span column = opaqueSpanInColumn(image, c.width / 2);
        EXPECT_EQ(row.first, c.expectedRowFirst);
        EXPECT_EQ(row.last, c.expectedRowLast);
        EXPECT_EQ(column.first, c.expectedColumnFirst);
        EXPECT_EQ(column.last, c.expectedColumnLast);
    }
}

TEST_F(RendererTest, NearerSurfacesHideFartherOnesWhateverTheOrder) {
    // The near red quad (half 1, z 0) is in front of the larger far green quad (half 1.5, z −1)
    // for the camera on +z. Adding them in both orders shows that depth, not drawing order,
    // decides the centre. Row 12 is world y (32 − 12.5) / 16 ≈ 1.22, outside the red quad but
    // inside the green one.
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near added first" : "far added first");
        auto scene = orthoScene();
        auto nearQuad = quadNode(unlitMaterial({1, 0, 0, 1}), 1, {0, 0, 0});
        auto farQuad = quadNode(unlitMaterial({0, 1, 0, 1}), 1.5, {0, 0, -1});
        add(scene->rootNode(), nearFirst ? nearQuad : farQuad);
        add(scene->rootNode(), nearFirst ? farQuad : nearQuad);
        const RasterImage image = render(scene);
        EXPECT_EQ(at(image, 32, 32).r, 255);
        EXPECT_EQ(at(image, 32, 32).g, 0);
        EXPECT_EQ(at(image, 32, 12).g, 255) << "the far quad shows around the near one";
    }
}

TEST_F(RendererTest, BlendedSurfacesAreDrawnBackToFront) {
    // Red at 0.5 over blue at 0.5 over nothing gives linear colour (0.5, 0, 0.25) with coverage
    // 0.75, alpha byte 191. Undoing the coverage leaves straight colour (2/3, 0, 1/3), encoded
    // here into the expected bytes.
    const int r = linearToSrgb8(2.0 / 3.0), b = linearToSrgb8(1.0 / 3.0);
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near added first" : "far added first");
        auto scene = orthoScene();
        auto red = unlitMaterial({1, 0, 0, 0.5});
        red->alphaMode = scenegraph::AlphaMode::Blend;
        auto blue = unlitMaterial({0, 0, 1, 0.5});
        blue->alphaMode = scenegraph::AlphaMode::Blend;
        // Red at z 0.5 is nearer the camera than blue at z −0.5, so the expected result needs blue
        // drawn first, whichever was added first.
        auto nearQuad = quadNode(red, 1, {0, 0, 0.5});
        auto farQuad = quadNode(blue, 1, {0, 0, -0.5});
        add(scene->rootNode(), nearFirst ? nearQuad : farQuad);
        add(scene->rootNode(), nearFirst ? farQuad : nearQuad);
        const RasterImage image = render(scene);
        // Red at half over blue at half over nothing: 3/4 covered, two parts red to one blue.
        const Rgba p = at(image, 32, 32);
        EXPECT_NEAR(p.r, r, 1);
        EXPECT_EQ(p.g, 0);
        EXPECT_NEAR(p.b, b, 1);
        EXPECT_NEAR(p.a, 191, 1);
    }
}

TEST_F(RendererTest, MaskModeCutsAtTheCutoffAndDrawsTheRestOpaque) {
    // Alpha 0.4 is under the cutoff of 0.5, so the quad leaves the pixel transparent. Alpha 0.6
    // passes and is drawn fully opaque, alpha 255 rather than 153.
    for (double alpha : {0.4, 0.6}) {
        SCOPED_TRACE(alpha);
        auto scene = orthoScene();
        auto material = unlitMaterial({0, 1, 0, alpha});
        material->alphaMode = scenegraph::AlphaMode::Mask;
        material->alphaCutoff = 0.5;
        add(scene->rootNode(), quadNode(material));
        const Rgba p = at(render(scene), 32, 32);
        EXPECT_EQ(p.a, alpha < 0.5 ? 0 : 255);
        EXPECT_EQ(p.g, alpha < 0.5 ? 0 : 255);
    }
    // Opaque ignores the colour's alpha.
    auto scene = orthoScene();
    add(scene->rootNode(), quadNode(unlitMaterial({0, 1, 0, 0.2})));
    EXPECT_EQ(at(render(scene), 32, 32).a, 255);
}

TEST_F(RendererTest, BackFacesAreCulledUnlessDoubleSided) {
    for (bool doubleSided : {false, true}) {
        SCOPED_TRACE(doubleSided ? "double-sided" : "single-sided");
        auto scene = orthoScene();
        auto material = unlitMaterial({1, 1, 0, 1});
        material->doubleSided = doubleSided;
        auto quad = quadNode(material);
        // A half turn about y makes the quad face −z, away from the camera on +z; only a
        // double-sided material keeps it visible.
        quad->setOrientation(scenegraph::Quat::fromAxisAngle({0, 1, 0}, M_PI));  // faces away
        add(scene->rootNode(), quad);
        EXPECT_EQ(at(render(scene), 32, 32).a, doubleSided ? 255 : 0);
    }
}

TEST_F(RendererTest, MirroredNodesKeepTheirFrontFaces) {
    auto scene = orthoScene();
    auto quad = quadNode(unlitMaterial({1, 1, 0, 1}));
    quad->setScale({-1, 1, 1});  // turns the winding around, still facing the camera
    add(scene->rootNode(), quad);
    EXPECT_EQ(at(render(scene), 32, 32).a, 255);
}

TEST_F(RendererTest, UnlitColoursComeOutExactly) {
    // Each byte triple is decoded to the linear colour the material takes and must come back as
    // exactly the same bytes, with and without 4× multisampling. The set includes 0, 1, 254 and
    // 255, where rounding errors would show.
    const int colours[][3] = {{200, 100, 30}, {1, 128, 254}, {17, 64, 250}, {255, 255, 255}, {0, 0, 0}};
    for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "," << c[2]);
        auto scene = orthoScene();
        add(scene->rootNode(), quadNode(unlitMaterial({srgbToLinear(c[0] / 255.0), srgbToLinear(c[1] / 255.0),
                                                       srgbToLinear(c[2] / 255.0), 1})));
        for (AntialiasingMode mode : {AntialiasingMode::None, AntialiasingMode::Multisampling4X}) {
            const Rgba p = at(render(scene, 64, 64, mode), 32, 32);
            EXPECT_EQ(p.r, c[0]);
            EXPECT_EQ(p.g, c[1]);
            EXPECT_EQ(p.b, c[2]);
            EXPECT_EQ(p.a, 255);
        }
    }
}

TEST_F(RendererTest, VertexColoursMultiplyTheBaseColourUnlessTurnedOff) {
    // All four vertices carry colour (0, 0, 1, 1). With vertexColors on, the white base times blue
    // gives red 0; with it off the colours are ignored and red stays 255. Blue is 255 either way.
    for (bool use : {true, false}) {
        auto scene = orthoScene();
        auto material = unlitMaterial({1, 1, 1, 1});
        material->vertexColors = use;
        auto element = quadElement();
        element.colors.push_back({4, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}});
        auto node = Node::make();
        node->setGeometry(geometryOf(element, material));
        add(scene->rootNode(), node);
        const Rgba p = at(render(scene), 32, 32);
        EXPECT_EQ(p.r, use ? 0 : 255);
        EXPECT_EQ(p.b, 255);
    }
}

// 2 x 2: red, green over blue, white.
std::shared_ptr<RasterImage> fourTexels() {
    auto image = std::make_shared<RasterImage>(2, 2);
    const std::uint8_t texels[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    // Texels are copied in row order, four bytes each, so index 0 is the top-left and index 3 the
    // bottom-right.
    for (int i = 0; i < 4; ++i) std::copy(texels[i], texels[i] + 4, image->pixels.data() + i * 4);
    return image;
}

// Nearest filtering with clamping picks one texel per pixel. Pixel 20 lies at world −0.72, texture
// coordinate about 0.14, in the top-left texel; pixel 43 lies at about 0.86, in the bottom-right.
// For white at both corners, scale 0.5 with offset 0.5 must map 0.14 to 0.57, so the scale is
// applied before the offset. Scale alone keeps every coordinate under 0.5, in red. The second
// coordinate set is constant (0.9, 0.1), the top-right green texel.
TEST_F(RendererTest, TexturesFollowTheirTransformAndCoordinateSet) {
    struct Case {
        const char* name;
        scenegraph::TextureTransform transform;
        int texCoord;
        Rgba topLeft, bottomRight;
    };
    const Case cases[] = {
        {"identity", {}, 0, {255, 0, 0, 255}, {255, 255, 255, 255}},
        {"offset and scale pick the bottom-right texel", {{0.5, 0.5}, 0, {0.5, 0.5}}, 0, {255, 255, 255, 255},
         {255, 255, 255, 255}},
        {"scale picks the top-left texel", {{0, 0}, 0, {0.5, 0.5}}, 0, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"second coordinate set", {}, 1, {0, 255, 0, 255}, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = orthoScene();
        auto material = unlitMaterial({1, 1, 1, 1});
        material->baseColorTexture.image = fourTexels();
        material->baseColorTexture.sRGB = true;
        material->baseColorTexture.sampler = {scenegraph::WrapMode::ClampToEdge, scenegraph::WrapMode::ClampToEdge,
                                              scenegraph::FilterMode::Nearest, scenegraph::FilterMode::Nearest};
        material->baseColorTexture.transform = c.transform;
        material->baseColorTexture.texCoord = c.texCoord;
        auto element = quadElement();
        element.texcoords.push_back({2, {0.9f, 0.1f, 0.9f, 0.1f, 0.9f, 0.1f, 0.9f, 0.1f}});  // all top-right
        auto node = Node::make();
        node->setGeometry(geometryOf(element, material));
        add(scene->rootNode(), node);
        const RasterImage image = render(scene);
        const Rgba tl = at(image, 20, 20), br = at(image, 43, 43);
        EXPECT_EQ(tl.r, c.topLeft.r);
        EXPECT_EQ(tl.g, c.topLeft.g);
        EXPECT_EQ(tl.b, c.topLeft.b);
        EXPECT_EQ(br.r, c.bottomRight.r);
        EXPECT_EQ(br.g, c.bottomRight.g);
        EXPECT_EQ(br.b, c.bottomRight.b);
    }
}

TEST_F(RendererTest, LinearTexturesAreNotDecoded) {
    // The same byte read as sRGB colour and as linear data differs after decoding.
    auto image = std::make_shared<RasterImage>(1, 1);
    image->pixels = {128, 128, 128, 255};
    int values[2];
    // Read as sRGB, byte 128 is decoded and re-encoded to 128. Read as linear, 128/255 ≈ 0.502 is
    // taken as the linear colour and encoded on output by linearToSrgb8, giving a different byte.
    for (bool sRGB : {true, false}) {
        auto scene = orthoScene();
        auto material = unlitMaterial({1, 1, 1, 1});
        material->baseColorTexture.image = image;
        material->baseColorTexture.sRGB = sRGB;
        add(scene->rootNode(), quadNode(material));
        values[sRGB ? 0 : 1] = at(render(scene), 32, 32).r;
    }
    EXPECT_EQ(values[0], 128);
    EXPECT_EQ(values[1], linearToSrgb8(128 / 255.0));
}

TEST_F(RendererTest, EverySlotKeepsItsOwnTexture) {
    // Several images uploaded for one material: each slot samples its own.
    auto pixel = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        auto image = std::make_shared<RasterImage>(1, 1);
        image->pixels = {r, g, b, 255};
        return image;
    };
    auto scene = orthoScene();
    // Each slot gets a distinct single colour, so a slot reading another slot's image would change
    // a channel. The base colour is red; the metallic-roughness texture has green 255 and blue 0;
    // occlusion is white; and the blue emission is scaled by emissiveFactor 0.5. Under the
    // headlight, red and blue must be high and green low.
    auto material = litMaterial({1, 1, 1, 1}, 0, 1);
    material->baseColorTexture.image = pixel(255, 0, 0);
    material->baseColorTexture.sRGB = true;
    material->metallicRoughnessTexture.image = pixel(0, 255, 0);  // rough, not metallic
    material->occlusionTexture.image = pixel(255, 255, 255);       // unoccluded
    material->emissiveTexture.image = pixel(0, 0, 255);
    material->emissiveTexture.sRGB = true;
    material->emissiveFactor = {0, 0, 0.5};
    add(scene->rootNode(), quadNode(material));
    const Rgba p = at(render(scene, 64, 64, AntialiasingMode::None, true), 32, 32);
    EXPECT_GT(p.r, 200) << "the base colour texture";
    EXPECT_LT(p.g, 40);
    EXPECT_GT(p.b, 150) << "the emissive texture";
}

TEST_F(RendererTest, TexturesLargerThanThePictureNeedsStartAtASmallerLevel) {
    // 3000 x 20: a small picture uploads from a reduced level; the colour must survive.
    auto image = std::make_shared<RasterImage>(3000, 20);
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
        image->pixels[i + 1] = 255;
        image->pixels[i + 3] = 255;
    }
    auto scene = orthoScene();
    auto material = unlitMaterial({1, 1, 1, 1});
    material->baseColorTexture.image = image;
    material->baseColorTexture.sRGB = true;
    add(scene->rootNode(), quadNode(material));
    const Rgba p = at(render(scene), 32, 32);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.r, 0);
}

TEST_F(RendererTest, NormalAndOcclusionTexturesShadeTheSurface) {
    auto pixel = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        auto image = std::make_shared<RasterImage>(1, 1);
        image->pixels = {r, g, b, 255};
        return image;
    };
    // Brightness of a mid-grey quad facing the headlight (below the highlight shoulder, where
    // shading shows in full), with the given normal map pixel (none: no map) and, when asked,
    // tangents.
    auto shade = [&](std::shared_ptr<RasterImage> normalMap, bool tangents) {
        auto scene = orthoScene();
        auto material = litMaterial({0.5, 0.5, 0.5, 1}, 0, 1);
        material->normalTexture.image = std::move(normalMap);
        auto element = quadElement();
        // Tangent +x with handedness 1 on all four vertices. Without tangents the frame comes from
        // the texture coordinates, and both paths are expected to give the same shading.
        if (tangents) element.tangents = {4, {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}};
        auto node = Node::make();
        node->setGeometry(geometryOf(element, material));
        add(scene->rootNode(), node);
        return at(render(scene, 64, 64, AntialiasingMode::None, true), 32, 32).r;
    };
    // Normal map bytes map to b / 255 · 2 − 1 per axis: (128, 128, 255) is about (0, 0, 1), the
    // surface's own normal, and (238, 128, 191) is about (0.87, 0, 0.5).
    const int plain = shade(nullptr, false);
    EXPECT_NEAR(shade(pixel(128, 128, 255), true), plain, 2) << "a flat normal map changes nothing";
    EXPECT_NEAR(shade(pixel(128, 128, 255), false), plain, 2);
    // Tilted 60 degrees towards +x: the headlight meets the surface at a slant.
    EXPECT_LT(shade(pixel(238, 128, 191), true), plain - 20) << "with tangents";
    EXPECT_LT(shade(pixel(238, 128, 191), false), plain - 20) << "with a frame from the texture coordinates";

    // Tilted towards +y (the picture's up): a light from above and in front lights it more
    // than the flat surface; both tangent frames must agree on which way is up.
    auto fromAbove = [&](std::shared_ptr<RasterImage> normalMap, bool tangents) {
        auto scene = orthoScene();
        auto material = litMaterial({0.5, 0.5, 0.5, 1}, 0, 1);
        material->normalTexture.image = std::move(normalMap);
        auto element = quadElement();
        if (tangents) element.tangents = {4, {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}};
        auto node = Node::make();
        node->setGeometry(geometryOf(element, material));
        add(scene->rootNode(), node);
        auto light = Node::make();
        light->setLight(std::make_shared<scenegraph::Light>());
        light->light()->type = scenegraph::LightType::Directional;
        // The light at (0, 1, 1) aimed at the origin arrives 45 degrees from above, so the flat
        // surface gets cos 45 ≈ 0.71. The normal (0, 0.87, 0.5) of pixel (128, 238, 191) meets it
        // at about 0.97.
        light->setPosition({0, 1, 1});
        light->lookAt({0, 0, 0});
        add(scene->rootNode(), light);
        return at(render(scene), 32, 32).r;
    };
    const int flat = fromAbove(nullptr, false);
    EXPECT_GT(fromAbove(pixel(128, 238, 191), true), flat + 10) << "with tangents";
    EXPECT_GT(fromAbove(pixel(128, 238, 191), false), flat + 10) << "with a frame from the texture coordinates";

    // Occlusion darkens the ambient light, not direct light.
    auto occluded = [&](std::uint8_t value, bool ambient) {
        auto scene = orthoScene();
        auto material = litMaterial({1, 1, 1, 1}, 0, 1);
        material->occlusionTexture.image = pixel(value, value, value);
        add(scene->rootNode(), quadNode(material));
        auto light = Node::make();
        light->setLight(std::make_shared<scenegraph::Light>());
        light->light()->type = ambient ? scenegraph::LightType::Ambient : scenegraph::LightType::Directional;
        add(scene->rootNode(), light);
        return at(render(scene), 32, 32).r;
    };
    EXPECT_LT(occluded(0, true), 20);
    EXPECT_GT(occluded(255, true), 150);
    EXPECT_GT(occluded(0, false), 150) << "a directional light is not occluded";
}

std::shared_ptr<scenegraph::AnimationPlayer> playTranslation(const std::shared_ptr<Scene>& scene,
                                                             const std::shared_ptr<Node>& target, float dx) {
    // Two keys, at times 0 and 2, move the target along x from 0 to 2 · dx, so interpolating
    // between them puts the target at t · dx at scene time t. usesSceneTimeBase is set so that the
    // player follows scene time, here the time passed to snapshot. The player is attached to the
    // root under the key "move" and started.
    auto animation = std::make_shared<scenegraph::Animation>();
    scenegraph::AnimationChannel channel;
    channel.target = target;
    channel.path = scenegraph::AnimationPath::Translation;
    channel.times = {0, 2};
    channel.values = {0, 0, 0, 2 * dx, 0, 0};
    animation->channels.push_back(channel);
    animation->usesSceneTimeBase = true;
    animation->computeDuration();
    auto player = std::make_shared<scenegraph::AnimationPlayer>(animation);
    scene->rootNode()->addAnimationPlayer(player, "move");
    player->play();
    return player;
}

// A unit quad on +x skinned to one joint that the scene time moves from x 0 (time 0) to x 1
// (time 1).
std::shared_ptr<Scene> skinnedQuadScene(std::shared_ptr<Scene> scene) {
    auto joint = Node::make("joint");
    add(scene->rootNode(), joint);
    auto element = quadElement(0.5);
    // Every vertex names joint 0 with weight 1, so each follows the one joint exactly. With an
    // identity inverse bind matrix, vertices sit at the joint's position plus their own offsets.
    element.joints.push_back({4, std::vector<float>(16, 0)});
    element.weights.push_back({4, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}});
    auto skinned = Node::make("skinned");
    skinned->setGeometry(geometryOf(element, unlitMaterial({1, 1, 1, 1})));
    auto skinner = std::make_shared<scenegraph::Skinner>();
    skinner->joints.push_back(joint);
    skinner->inverseBindMatrices.push_back(scenegraph::Mat4::identity());
    skinned->setSkinner(skinner);
    skinned->setPosition({-1.5, 0, 0});  // a skinned mesh is placed by its joints, not its node
    add(scene->rootNode(), skinned);
    playTranslation(scene, joint, 1.0f);

    return scene;
}

TEST_F(RendererTest, SkinnedVerticesFollowTheirJointAtTheSceneTime) {
    auto scene = skinnedQuadScene(orthoScene());
    // The quad is 1 unit wide, 16 pixels. At time 0 the joint is at x 0, so the quad spans pixels
    // 24 to 39 despite its node's −1.5 offset. At time 1 the joint is at x 1, 16 pixels further
    // right, giving 40 to 55.
    const Span atStart = opaqueSpanInRow(render(scene, 64, 64, AntialiasingMode::None, false, 0), 32);
    const Span atEnd = opaqueSpanInRow(render(scene, 64, 64, AntialiasingMode::None, false, 1), 32);
    EXPECT_EQ(atStart.first, 24);
    EXPECT_EQ(atStart.last, 39);
    EXPECT_EQ(atEnd.first, 40) << "one world unit is 16 pixels";
    EXPECT_EQ(atEnd.last, 55);
}

// One renderer, frame after frame, as a window draws: a pose seen before is not taken for the
// next one, whether the joints move, the morph weights change or both come back.
TEST_F(RendererTest, OneRendererFollowsEachNewPoseOfADeformedMesh) {
    auto scene = skinnedQuadScene(orthoScene());
    auto skinned = scene->rootNode()->childNode("skinned", true);
    ASSERT_TRUE(skinned);
    auto morpher = std::make_shared<scenegraph::Morpher>();
    scenegraph::MorphTarget up;
    up.positions = {3, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}};
    morpher->targets.push_back({up});
    morpher->weights = {0};
    skinned->setMorpher(morpher);

    Renderer renderer(device_);
    renderer.setScene(scene);
    renderer.setPointOfView(camera_);
    struct Pose {
        double time;
        double weight;
        int left, top;  // the quad's first drawn column and row (16 pixels a unit)
    };
    // Poses repeat back to back and come back later. Time moves the joint (left 24 or 40), and
    // weight 1 lifts every vertex one unit, 16 pixels up (top 24 or 8). The last pose returns to
    // the first after both values have changed.
    const Pose poses[] = {{0, 0, 24, 24}, {0, 0, 24, 24}, {1, 0, 40, 24}, {1, 0, 40, 24},
                          {1, 1, 40, 8},  {0, 1, 24, 8},  {0, 0, 24, 24}};
    for (const Pose& pose : poses) {
        SCOPED_TRACE("time " + std::to_string(pose.time) + ", weight " + std::to_string(pose.weight));
        morpher->weights = {pose.weight};
        auto image = renderer.snapshot(pose.time, 64, 64, AntialiasingMode::None);
        ASSERT_TRUE(image.has_value());
        // Row top + 8 and column left + 8 are the quad's middle row and column, so each first
        // pixel found is its left or top edge.
        EXPECT_EQ(opaqueSpanInRow(*image, static_cast<std::uint32_t>(pose.top + 8)).first, pose.left);
        EXPECT_EQ(opaqueSpanInColumn(*image, static_cast<std::uint32_t>(pose.left + 8)).first, pose.top);
    }
}

TEST_F(RendererTest, MorphTargetsMoveVerticesAtTheSceneTime) {
    auto scene = orthoScene();
    auto element = quadElement(0.5);
    auto node = Node::make("morphed");
    node->setGeometry(geometryOf(element, unlitMaterial({1, 1, 1, 1})));
    auto morpher = std::make_shared<scenegraph::Morpher>();
    scenegraph::MorphTarget up;
    up.positions = {3, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}};
    morpher->targets.push_back({up});
    morpher->weights = {0};
    node->setMorpher(morpher);
    add(scene->rootNode(), node);

    auto animation = std::make_shared<scenegraph::Animation>();
    // The weights channel, one component per key, goes from 0 at time 0 to 1 at time 2, so a
    // render at time 1 sees weight 0.5 and lifts the quad by half of the target's +1.
    scenegraph::AnimationChannel channel;
    channel.target = node;
    channel.path = scenegraph::AnimationPath::Weights;
    channel.componentCount = 1;
    channel.times = {0, 2};
    channel.values = {0, 1};
    animation->channels.push_back(channel);
    animation->usesSceneTimeBase = true;
    animation->computeDuration();
    auto player = std::make_shared<scenegraph::AnimationPlayer>(animation);
    scene->rootNode()->addAnimationPlayer(player, "weights");
    player->play();

    const Span atStart = opaqueSpanInColumn(render(scene, 64, 64, AntialiasingMode::None, false, 0), 32);
    const Span halfway = opaqueSpanInColumn(render(scene, 64, 64, AntialiasingMode::None, false, 1), 32);
    EXPECT_EQ(atStart.first, 24);
    EXPECT_EQ(atStart.last, 39);
    EXPECT_EQ(halfway.first, 16) << "weight 0.5 lifts the quad half a unit, 8 pixels";
    EXPECT_EQ(halfway.last, 31);
}

TEST_F(RendererTest, InstancingDrawsOneCopyPerTransform) {
    auto scene = orthoScene();
    auto node = quadNode(unlitMaterial({1, 0, 1, 1}), 0.25, {0, 0.5, 0});
    node->setInstanceTransforms({scenegraph::Mat4::translation({-1.5, 0, 0}), scenegraph::Mat4::translation({0, 0, 0}),
                                 scenegraph::Mat4::translation({1.5, 0, 0})});
    add(scene->rootNode(), node);
    const RasterImage image = render(scene);
    // Row of world y = 0.5 (pixel 24): three squares of 8 pixels, centred on x = 8, 32, 56.
    int runs = 0;
    bool inside = false;
    for (std::uint32_t x = 0; x < image.width; ++x) {
        const bool opaque = image.pixel(x, 24)[3] > 127;
        if (opaque && !inside) ++runs;
        inside = opaque;
    }
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(at(image, 8, 24).a, 255);
    EXPECT_EQ(at(image, 56, 24).a, 255);
    // Pixel 20 lies in the gap between the first two copies, 8 ± 4 and 32 ± 4.
    EXPECT_EQ(at(image, 20, 24).a, 0);
    EXPECT_EQ(at(image, 32, 40).a, 0) << "each copy is placed by the node's transform too";
}

TEST_F(RendererTest, DefaultLightOnlyWhenAskedAndBalancedForPbr) {
    // A perspective camera 4 units out looks at a full-size lit quad, rendered without and with
    // the headlight. The bounds pin the lighting's balance: the built-in surroundings alone light
    // a white dielectric above 60, the headlight adds more than 40, and the result stays between
    // 225 and 250.
    auto makeScene = [&](const std::shared_ptr<scenegraph::Material>& material) {
        auto scene = std::make_shared<Scene>();
        camera_ = cameraNode(false, 60, 4);
        add(scene->rootNode(), camera_);
        add(scene->rootNode(), quadNode(material));
        return scene;
    };
    auto white = makeScene(litMaterial({1, 1, 1, 1}, 0, 0.6));
    const Rgba dark = at(render(white, 64, 64, AntialiasingMode::None, false), 32, 32);
    const Rgba lit = at(render(white, 64, 64, AntialiasingMode::None, true), 32, 32);
    EXPECT_GT(lit.r, dark.r + 40) << "the headlight adds to the surroundings";
    EXPECT_GT(dark.r, 60) << "the built-in surroundings light a surface a little";
    EXPECT_LT(lit.r, 250) << "a white dielectric under the headlight is not blown out";
    EXPECT_GT(lit.r, 200);

    EXPECT_GT(lit.r, 225) << "a white dielectric facing the headlight reads near white";

    auto metal = makeScene(litMaterial({0.9, 0.9, 0.9, 1}, 1, 0.3));
    const Rgba metalLit = at(render(metal, 64, 64, AntialiasingMode::None, true), 32, 32);
    EXPECT_GT(metalLit.r, 90) << "metals reflect the surroundings instead of going black";

    // The material of a glTF primitive without one (white, metallic 1, roughness 1) and a
    // rough grey metal read light grey, not dark grey.
    for (const auto& [colour, low, high] : {std::tuple{1.0, 190, 245}, std::tuple{0.8, 160, 235}}) {
        SCOPED_TRACE(colour);
        auto rough = makeScene(litMaterial({colour, colour, colour, 1}, 1, 1));
        const Rgba roughLit = at(render(rough, 64, 64, AntialiasingMode::None, true), 32, 32);
        EXPECT_GT(roughLit.r, low);
        EXPECT_LT(roughLit.r, high);
        EXPECT_LT(roughLit.r, lit.r) << "no brighter than the white dielectric";
    }

    // A light of the scene's own turns the headlight off.
    auto withLight = makeScene(litMaterial({1, 1, 1, 1}, 0, 0.6));
    auto light = Node::make();
    light->setLight(std::make_shared<scenegraph::Light>());
    light->light()->type = scenegraph::LightType::Ambient;
    light->light()->intensity = 0;
    add(withLight->rootNode(), light);
    EXPECT_EQ(at(render(withLight, 64, 64, AntialiasingMode::None, true), 32, 32).r, dark.r);
}

TEST_F(RendererTest, PointAndSpotLightsLightWhatTheyReach) {
    for (auto type : {scenegraph::LightType::Omni, scenegraph::LightType::Spot, scenegraph::LightType::Directional}) {
        SCOPED_TRACE(static_cast<int>(type));
        auto scene = orthoScene();
        // Each light sits one unit in front of a quad that fills the view, with range 3 and a spot
        // cone of 5 to 10 degrees. The corner pixel (2, 2) is near world (−1.84, 1.84), about 2.8
        // units from the light, while the centre is 1 unit away. Omni and spot lights must make
        // the centre more than 60 brighter than the corner; a directional light lights both alike.
        add(scene->rootNode(), quadNode(litMaterial({1, 1, 1, 1}, 0, 1), 2));
        auto node = Node::make();
        auto light = std::make_shared<scenegraph::Light>();
        light->type = type;
        light->spotInnerAngle = 5;
        light->spotOuterAngle = 10;
        light->range = 3.0;
        node->setLight(light);
        node->setPosition({0, 0, 1});
        add(scene->rootNode(), node);
        const RasterImage image = render(scene);
        const int centre = at(image, 32, 32).r, edge = at(image, 2, 2).r;
        if (type == scenegraph::LightType::Directional) {
            EXPECT_NEAR(centre, edge, 2) << "a directional light lights evenly";
        } else {
            EXPECT_GT(centre, edge + 60);
        }
    }
}

TEST_F(RendererTest, ImagesHaveExactlyTheSizeAskedFor) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {17, 9}, {9, 17}, {333, 77}, {256, 256}};
    // One renderer takes every size in both modes, so each snapshot must follow a change of size
    // or sample count. The quad of half size 1.9 covers almost the whole view, so even a 1 × 1
    // picture, whose middle pixel is the view's centre, shows solid red.
    auto scene = orthoScene();
    // Nearly the whole view, so that every sample of a single pixel falls on it.
    add(scene->rootNode(), quadNode(unlitMaterial({1, 0, 0, 1}), 1.9));
    Renderer renderer(device_);
    renderer.setScene(scene);
    renderer.setPointOfView(camera_);
    for (auto mode : {AntialiasingMode::None, AntialiasingMode::Multisampling4X}) {
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " samples " << sampleCount(mode));
            auto image = renderer.snapshot(0, w, h, mode);
            ASSERT_TRUE(image.has_value());
            EXPECT_EQ(image->width, w);
            EXPECT_EQ(image->height, h);
            EXPECT_EQ(image->pixels.size(), std::size_t{w} * h * 4);
            EXPECT_EQ(at(*image, w / 2, h / 2).r, 255) << "the middle shows the quad";
        }
    }
}

TEST_F(RendererTest, MultisamplingGivesIntermediateEdgeValuesOnlyWhenAsked) {
    auto scene = orthoScene();
    auto quad = quadNode(unlitMaterial({1, 1, 1, 1}));
    // A 0.3 radian turn about z leaves the quad's edges slanted, so multisampled edge pixels get
    // partial alpha, counted here as strictly between 10 and 245. Without multisampling none may
    // appear. 2, 8 and 16 samples must each give more than 20, and 4 samples more than 40.
    quad->setOrientation(scenegraph::Quat::fromAxisAngle({0, 0, 1}, 0.3));
    add(scene->rootNode(), quad);
    auto countPartial = [](const RasterImage& image) {
        int partial = 0;
        for (std::size_t i = 3; i < image.pixels.size(); i += 4)
            if (image.pixels[i] > 10 && image.pixels[i] < 245) ++partial;
        return partial;
    };
    EXPECT_EQ(countPartial(render(scene, 64, 64, AntialiasingMode::None)), 0);
    for (auto mode : {AntialiasingMode::Multisampling2X, AntialiasingMode::Multisampling8X,
                      AntialiasingMode::Multisampling16X}) {
        SCOPED_TRACE(sampleCount(mode));
        EXPECT_GT(countPartial(render(scene, 64, 64, mode)), 20) << "more samples than the GPU has are lowered";
    }
    const RasterImage smooth = render(scene, 64, 64, AntialiasingMode::Multisampling4X);
    EXPECT_GT(countPartial(smooth), 40);
    // Edge pixels keep the surface's colour: straight alpha, not darkened towards black.
    for (std::size_t i = 0; i < smooth.pixels.size(); i += 4) {
        if (smooth.pixels[i + 3] > 30) {
            ASSERT_GE(smooth.pixels[i], 250);
        }
    }
}

TEST_F(RendererTest, PointsAndLinesAreDrawn) {
    auto scene = orthoScene();
    scenegraph::GeometryElement line;
    line.mode = scenegraph::PrimitiveMode::LineLoop;
    // Half a pixel inside the square of pixels 16 to 47, so each side lies on pixel centres.
    const float e = 1.0f - 1.0f / 32;
    line.positions = {3, {-e, -e, 0, e, -e, 0, e, e, 0, -e, e, 0}};
    auto node = Node::make();
    node->setGeometry(geometryOf(line, litMaterial({0, 1, 0, 1}, 0, 1)));
    add(scene->rootNode(), node);
    const RasterImage image = render(scene);
    // The loop's four sides, hollow inside.
    EXPECT_EQ(at(image, 32, 16).g, 255);
    EXPECT_EQ(at(image, 16, 32).g, 255);
    EXPECT_EQ(at(image, 47, 32).g, 255);
    EXPECT_EQ(at(image, 32, 47).g, 255);
    // The centre stays transparent: a line loop draws the outline, not a filled square.
    EXPECT_EQ(at(image, 32, 32).a, 0);
}

TEST_F(RendererTest, EveryPrimitiveModeDrawsItsShape) {
    using M = scenegraph::PrimitiveMode;
    struct Case {
        const char* name;
        M mode;
        std::vector<float> positions;
        std::vector<std::uint32_t> indices;
        std::uint32_t x, y;  // a pixel that must be drawn
        std::uint32_t emptyX, emptyY;  // and one that must not
    };
    const float e = 1.0f - 1.0f / 32;  // on pixel centres 16 and 47
    const std::vector<float> square = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    // The strip order, bottom-left, bottom-right, top-left, top-right, makes two triangles over
    // the square, checked top right. The plain fan covers it from corner 0; the indexed fan starts
    // at 3, giving (3, 0, 1) and (3, 1, 2), checked top left. The point and line at 0.03125, half
    // a pixel, land on column 32 and on row 31, since y up counts rows from the top. The strip
    // leaves out the left side at column 16, which the loop closes.
    const Case cases[] = {
        {"triangles", M::Triangles, square, {0, 1, 2, 0, 2, 3}, 20, 40, 4, 4},
        {"strip", M::TriangleStrip, {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}, {}, 44, 20, 4, 4},
        {"fan", M::TriangleFan, square, {}, 44, 44, 4, 4},
        {"indexed fan", M::TriangleFan, square, {3, 0, 1, 2}, 20, 20, 4, 4},
        {"points", M::Points, {0.03125f, 0.03125f, 0}, {}, 32, 31, 33, 33},
        {"lines", M::Lines, {-e, 0.03125f, 0, e, 0.03125f, 0}, {}, 20, 31, 20, 40},
        // Three sides of a square; the loop adds the fourth, on the left.
        {"line strip", M::LineStrip, {-e, -e, 0, e, -e, 0, e, e, 0, -e, e, 0}, {}, 47, 32, 16, 32},
        {"line loop", M::LineLoop, {-e, -e, 0, e, -e, 0, e, e, 0, -e, e, 0}, {}, 16, 32, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = orthoScene();
        scenegraph::GeometryElement element;
        element.mode = c.mode;
        element.positions = {3, c.positions};
        element.indices = c.indices;
        auto node = Node::make();
        node->setGeometry(geometryOf(element, litMaterial({1, 1, 0, 1}, 0, 1)));
        add(scene->rootNode(), node);
        const RasterImage image = render(scene);
        EXPECT_EQ(at(image, c.x, c.y).a, 255);
        EXPECT_EQ(at(image, c.emptyX, c.emptyY).a, 0);
    }
}

TEST_F(RendererTest, OddGeometryNeverCrashes) {
    // Fixed-seed odd data: every mode, short and empty sources, non-finite values, indices
    // past the end, skins with joints that are gone, morph targets of the wrong length.
    std::uint32_t seed = 12345;
    // A 32-bit linear congruential generator on a fixed seed makes every run draw the same odd
    // data.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Three cases in eleven give NaN, infinity or 1e30. The rest give (k − 1000) / 500 for k from
    // 0 to 2000, values from −2 to 2.
    auto value = [&]() -> float {
        switch (next() % 11) {
            case 0: return std::nanf("");
            case 1: return std::numeric_limits<float>::infinity();
            case 2: return 1e30f;
            default: return static_cast<float>(static_cast<int>(next() % 2001) - 1000) / 500.0f;
        }
    };
    auto source = [&](int components, std::size_t count) {
        scenegraph::VertexSource s{components, {}};
        for (std::size_t i = 0; i < count * static_cast<std::size_t>(components); ++i) s.data.push_back(value());
        return s;
    };
    auto scene = orthoScene();
    for (int i = 0; i < 40; ++i) {
        scenegraph::GeometryElement e;
        e.mode = static_cast<scenegraph::PrimitiveMode>(next() % 7);
        const std::size_t n = next() % 12;
        e.positions = source(3, n);
        // Normals are sometimes half as long as the positions. The indices below may reach n + 1,
        // up to two past the last vertex.
        if (next() % 2) e.normals = source(3, next() % 2 ? n : n / 2);
        if (next() % 3 == 0) e.tangents = source(4, n);
        if (next() % 2) e.texcoords.push_back(source(2, n));
        if (next() % 3 == 0) e.colors.push_back(source(4, n));
        for (std::size_t k = next() % 9; k > 0; --k) e.indices.push_back(next() % (n + 2));
        auto node = Node::make();
        auto material = litMaterial({1, 1, 1, 1}, 0.5, 0.5);
        material->alphaMode = static_cast<scenegraph::AlphaMode>(next() % 3);
        material->doubleSided = next() % 2;
        if (next() % 2) material->baseColorTexture.image = std::make_shared<RasterImage>(3, 5);
        if (next() % 4 == 0) material->normalTexture.image = std::make_shared<RasterImage>(1, 1);
        if (next() % 3 == 0) {
            e.joints.push_back(source(4, n));
            e.weights.push_back(source(4, n));
            auto skinner = std::make_shared<scenegraph::Skinner>();
            skinner->joints.push_back(Node::make());  // gone at once: held weakly
            skinner->joints.push_back(scene->rootNode());
            node->setSkinner(skinner);
        }
        if (next() % 3 == 0) {
            auto morpher = std::make_shared<scenegraph::Morpher>();
            morpher->targets.push_back({{source(3, next() % (n + 1)), {}, {}}});
            morpher->weights = {value()};
            node->setMorpher(morpher);
        }
        if (next() % 4 == 0) node->setInstanceTransforms({scenegraph::Mat4::translation({value(), 0, 0})});
        node->setGeometry(geometryOf(std::move(e), material));
        add(scene->rootNode(), node);
    }
    // Only the picture size is checked here; render also expects each snapshot to succeed, so a
    // refused snapshot fails the test too.
    for (auto mode : {AntialiasingMode::None, AntialiasingMode::Multisampling4X}) {
        const RasterImage image = render(scene, 40, 30, mode);
        EXPECT_EQ(image.width, 40u);
        EXPECT_EQ(image.height, 30u);
    }
}

TEST_F(RendererTest, TwoRenderersDrawAtOnceOnTwoThreads) {
    auto makeScene = [](const Vec4& colour) {
        auto scene = std::make_shared<Scene>();
        auto camera = cameraNode(true, 2);
        add(scene->rootNode(), camera);
        add(scene->rootNode(), quadNode(unlitMaterial(colour)));
        return std::make_pair(scene, camera);
    };
    std::atomic<int> good[2] = {0, 0};
    // Each thread builds its own scene and renderer on the shared device and takes six snapshots,
    // alternating between no multisampling and 4×. A picture counts only if its centre is the
    // thread's own colour with none of the other's and its corner is transparent. A failed
    // snapshot is skipped, so a count of 6 requires every snapshot to succeed and to be correct.
    auto work = [&](int which) {
        auto [scene, camera] = makeScene(which == 0 ? Vec4{1, 0, 0, 1} : Vec4{0, 0, 1, 1});
        Renderer renderer(device_);
        renderer.setScene(scene);
        renderer.setPointOfView(camera);
        for (int i = 0; i < 6; ++i) {
            auto image = renderer.snapshot(0, 48, 48, i % 2 ? AntialiasingMode::Multisampling4X : AntialiasingMode::None);
            if (!image) continue;
            const Rgba p = at(*image, 24, 24);
            if ((which == 0 ? p.r : p.b) == 255 && (which == 0 ? p.b : p.r) == 0 && at(*image, 1, 1).a == 0)
                ++good[which];
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(good[0].load(), 6);
    EXPECT_EQ(good[1].load(), 6);
}

TEST_F(RendererTest, ASnapshotPreparedAheadOnAnotherThreadDrawsTheSamePicture) {
    struct Case {
        const char* name;
        std::uint32_t preparedSide;  // the size made ahead; the picture is 40 x 40
        AntialiasingMode mode;
    };
    for (const Case& c : {Case{"same size", 40, AntialiasingMode::None},
                          Case{"same size, multisampled", 40, AntialiasingMode::Multisampling4X},
                          Case{"another size", 24, AntialiasingMode::None}}) {
        SCOPED_TRACE(c.name);
        auto scene = orthoScene();
        add(scene->rootNode(), quadNode(unlitMaterial({0.2f, 0.6f, 1, 0.5f})));
        // The expected picture comes from a fresh renderer. The second renderer prepares either at
        // the same size or at 24 × 24, and its 40 × 40 picture must equal the expected one byte
        // for byte, so preparing at another size must not change the result.
        const RasterImage expected = render(scene, 40, 40, c.mode);

        // Made with no scene, on a thread that ends before the picture is drawn on this one.
        Renderer renderer(device_);
        Status prepared;
        std::thread([&] { prepared = renderer.prepareSnapshot(c.preparedSide, c.preparedSide, c.mode); }).join();
        ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
        renderer.setScene(scene);
        renderer.setPointOfView(camera_);
        auto image = renderer.snapshot(0, 40, 40, c.mode);
        ASSERT_TRUE(image.has_value()) << image.error().message;
        ASSERT_EQ(image->width, 40u);
        ASSERT_EQ(image->height, 40u);
        EXPECT_EQ(image->pixels, expected.pixels);
    }
}

TEST_F(RendererTest, APreparationThatFailsLeavesTheSnapshotToReport) {
    // A renderer built without a device cannot prepare. With a device, width 0 fails and width
    // 2^20 fails with kRenderImageTooLarge. The snapshot afterwards refuses that size again and
    // then draws at 16 × 16, so a failed preparation leaves nothing broken behind.
    Renderer withoutDevice;
    EXPECT_FALSE(withoutDevice.prepareSnapshot(16, 16, AntialiasingMode::None).has_value());

    Renderer renderer(device_);
    EXPECT_FALSE(renderer.prepareSnapshot(0, 16, AntialiasingMode::None).has_value()) << "no width";
    const auto tooWide = renderer.prepareSnapshot(1u << 20, 16, AntialiasingMode::None);
    ASSERT_FALSE(tooWide.has_value());
    EXPECT_EQ(tooWide.error().code, kRenderImageTooLarge);
    auto scene = orthoScene();
    add(scene->rootNode(), quadNode(unlitMaterial({1, 0, 0, 1})));
    renderer.setScene(scene);
    renderer.setPointOfView(camera_);
    EXPECT_FALSE(renderer.snapshot(0, 1u << 20, 16, AntialiasingMode::None).has_value()) << "refused again";
    auto image = renderer.snapshot(0, 16, 16, AntialiasingMode::None);
    ASSERT_TRUE(image.has_value()) << "a later snapshot of a size the GPU draws works";
    EXPECT_EQ(at(*image, 8, 8).r, 255);
}

TEST_F(RendererTest, ANewSceneReplacesTheOldOnesObjects) {
    Renderer renderer(device_);
    // The same renderer draws a red scene, then a green one after setScene. The second picture's
    // centre must have red 0, so nothing of the first scene's quad remains.
    for (const Vec4& colour : {Vec4{1, 0, 0, 1}, Vec4{0, 1, 0, 1}}) {
        auto scene = orthoScene();
        add(scene->rootNode(), quadNode(unlitMaterial(colour)));
        renderer.setScene(scene);
        renderer.setPointOfView(camera_);
        auto image = renderer.snapshot(0, 32, 32, AntialiasingMode::None);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(at(*image, 16, 16).r, colour.x > 0 ? 255 : 0);
        EXPECT_EQ(at(*image, 16, 16).g, colour.y > 0 ? 255 : 0);
    }
}

TEST_F(RendererTest, ImagesAreKeptForTheSceneAndFreedWithIt) {
    // The weak pointer observes the texture image without keeping it alive. After the scope the
    // test's own references are gone, so only the renderer's scene and point of view can hold it,
    // and clearing both must release it.
    std::weak_ptr<const RasterImage> uploaded;
    Renderer renderer(device_);
    {
        auto image = std::make_shared<RasterImage>(4, 4);
        uploaded = image;
        auto scene = orthoScene();
        auto material = unlitMaterial({1, 1, 1, 1});
        material->baseColorTexture.image = std::move(image);
        add(scene->rootNode(), quadNode(material));
        renderer.setScene(scene);
        renderer.setPointOfView(camera_);
        ASSERT_TRUE(renderer.snapshot(0, 16, 16, AntialiasingMode::None).has_value());
        ASSERT_TRUE(renderer.snapshot(0, 16, 16, AntialiasingMode::None).has_value());
        // Drops the fixture's reference to the camera node, so that the only holders left are the
        // renderer's.
        camera_.reset();
    }
    EXPECT_FALSE(uploaded.expired()) << "the texture stays while the scene is drawn";
    renderer.setScene(nullptr);
    renderer.setPointOfView(nullptr);
    EXPECT_TRUE(uploaded.expired()) << "clearing the scene frees what was made for it";
}

TEST_F(RendererTest, MisuseIsReportedNotDrawn) {
    Renderer renderer(device_);
    // Each misuse must come back as an error, not a picture: no scene, zero width, width 2^20, and
    // 12000 × 12000 with 4 samples. A normal 16 × 16 snapshot afterwards must still work.
    // drawScene with a viewport is refused for a renderer made on a device, and a renderer without
    // a device refuses snapshots even with a scene.
    EXPECT_FALSE(renderer.snapshot(0, 16, 16, AntialiasingMode::None).has_value()) << "no scene";
    renderer.setScene(orthoScene());
    EXPECT_FALSE(renderer.snapshot(0, 0, 16, AntialiasingMode::None).has_value()) << "no width";
    EXPECT_FALSE(renderer.snapshot(0, 1u << 20, 16, AntialiasingMode::None).has_value()) << "too wide";
    EXPECT_FALSE(renderer.snapshot(0, 12000, 12000, AntialiasingMode::Multisampling4X).has_value()) << "too large";
    EXPECT_TRUE(renderer.snapshot(0, 16, 16, AntialiasingMode::None).has_value()) << "recovers after a refusal";
    EXPECT_FALSE(renderer.drawScene(0, {0, 0, 16, 16}).has_value()) << "device renderers only take snapshots";

    Renderer withoutDevice;
    withoutDevice.setScene(orthoScene());
    EXPECT_FALSE(withoutDevice.snapshot(0, 16, 16, AntialiasingMode::None).has_value());
}

TEST_F(RendererTest, MalformedGeometryDrawsNothingInsteadOfCrashing) {
    auto scene = orthoScene();
    auto element = quadElement();
    // This quad indexes vertex 99 of four and must draw nothing, so no red may show. The second
    // quad has normals for one vertex only and no texture coordinates; those sources are dropped,
    // and the quad is still drawn in green.
    element.indices = {0, 1, 99};  // past the vertices
    auto bad = Node::make();
    bad->setGeometry(geometryOf(element, unlitMaterial({1, 0, 0, 1})));
    add(scene->rootNode(), bad);
    auto element2 = quadElement();
    element2.normals.data.resize(3);  // shorter than the positions: left out
    element2.texcoords[0].data.clear();
    auto partial = Node::make();
    partial->setGeometry(geometryOf(element2, unlitMaterial({0, 1, 0, 1})));
    add(scene->rootNode(), partial);
    const RasterImage image = render(scene);
    EXPECT_EQ(at(image, 32, 32).g, 255);
    EXPECT_EQ(at(image, 32, 32).r, 0);
}

}  // namespace
}  // namespace orvalis::render

namespace orvalis::render {
namespace {

using namespace orvalis::render::test;

// What one drawing may cost is bounded twice: by the primitives it makes (instances
// counted) and by how often its boxes cover the picture. Under each limit it draws; just
// over it, the snapshot fails without drawing (it would keep a software rasterizer busy).
TEST(RendererDrawBounds, PrimitivesAndCoverageEachHaveALimit) {
    // This suite has no fixture, so it takes the device itself and skips the same way when there
    // is none.
    auto device = Device::systemDefault();
    if (!device) GTEST_SKIP() << "no EGL device with OpenGL 3.3 here";
    struct Case {
        const char* name;
        std::size_t trianglesPerElement;
        std::size_t instances;
        double instanceScale;  // instances a row of tiny copies, or all full size in one place
        bool draws;
    };
    const std::size_t elementTriangles = 1024;
    // (L / 1024 + 1) · 1024 is greater than L, while (L / 1024) · 1024 is not, so this is the
    // smallest number of 1024-triangle copies that crosses the primitive limit L.
    const std::size_t overPrimitives = Renderer::kMaxDrawnPrimitives / elementTriangles + 1;
    // Each full-size copy covers the whole picture once, so one copy more than kMaxDrawnCoverage
    // crosses the coverage limit, while 16 copies stay under it.
    const auto overCoverage = static_cast<std::size_t>(Renderer::kMaxDrawnCoverage) + 1;
    const Case cases[] = {
        {"a thousand tiny copies of 1024 triangles", elementTriangles, 1000, 1e-4, true},
        {"tiny copies over the primitive limit", elementTriangles, overPrimitives, 1e-4, false},
        {"a few copies that fill the picture", 2, 16, 1, true},
        {"copies that fill the picture, over the coverage limit", 2, overCoverage, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A quad that fills the picture, its two triangles repeated to the count asked.
        scenegraph::GeometryElement element = quadElement(2);
        const std::vector<std::uint32_t> quad = element.indices;
        element.indices.clear();
        while (element.indices.size() < c.trianglesPerElement * 3) element.indices.insert(element.indices.end(), quad.begin(), quad.end());
        auto node = scenegraph::Node::make();
        node->setGeometry(geometryOf(std::move(element), unlitMaterial({1, 0, 0, 1})));
        std::vector<scenegraph::Mat4> instances;
        for (std::size_t i = 0; i < c.instances; ++i)
            instances.push_back(scenegraph::Mat4::fromTRS({c.instanceScale < 1 ? 4 * double(i % 256) / 256 - 2 : 0, 0, 0}, {},
                                                          {c.instanceScale, c.instanceScale, c.instanceScale}));
        node->setInstanceTransforms(std::move(instances));
        auto scene = std::make_shared<scenegraph::Scene>();
        auto camera = cameraNode(true, 2);
        add(scene->rootNode(), camera);
        add(scene->rootNode(), node);
        Renderer renderer(device);
        renderer.setScene(scene);
        renderer.setPointOfView(camera);
        const auto image = renderer.snapshot(0, 32, 32, AntialiasingMode::None);
        EXPECT_EQ(image.has_value(), c.draws) << (image ? "" : image.error().message);
    }
}

}  // namespace
}  // namespace orvalis::render
