/*
 * Tests the thumbnail provider's fallback and error paths, how it fits a picture into a request,
 * and how it renders a scene. The fallback tests compare each reply with the icon as the provider
 * itself draws it, and count log lines by category through LogCapture. Tests that draw a model
 * skip without an EGL device, while the refusals of renderThumbnailImage are checked without a
 * skip, with the device switched off for the test. ThumbnailTest resets the main bundle path in
 * SetUp and TearDown, so a test that moves it leaves no trace.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PngCodec.h"
#include "platform/render/Device.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "ThumbnailTestSupport.h"

namespace orvalis {
namespace {

using test::ThumbnailTest;

// A missing icon fails the test, but an empty image is still returned so the caller's comparisons
// can run and fail on their own.
RasterImage fallbackIcon() {
    auto icon = ThumbnailProvider::loadFallbackIcon();
    EXPECT_TRUE(icon.has_value());
    return icon ? *icon : RasterImage();
}

// Mean absolute difference of two pictures of one size, over all channels.
double meanDifference(const RasterImage& a, const RasterImage& b) {
    // Different sizes give 255, the largest possible mean, so every threshold check fails instead
    // of reading past the shorter buffer.
    if (a.width != b.width || a.height != b.height) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / a.pixels.size();
}

// The icon as the provider draws it into a size x size thumbnail.
RasterImage expectedFallback(double size) {
    quicklook::DrawingContext context(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size));
    // Scale 1, so size points are size pixels: this is exactly the picture thumbnail(url, size)
    // returns when the provider falls back.
    ThumbnailProvider::drawAspectFit(context, {Url::fileURL("/x.gltf"), {size, size}, 1}, fallbackIcon());
    return context.raster();
}

TEST_F(ThumbnailTest, NoGeometryGivesTheFallbackIconAndOneLogLine) {
    // A node and a camera but no mesh: the document loads, yet there is nothing to draw.
    const auto path = dir.write("empty.gltf", R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],
        "nodes":[{"name":"empty","children":[1]},{"camera":0}],
        "cameras":[{"type":"perspective","perspective":{"yfov":1,"znear":0.1}}]})");
    // The capture must exist before the request so that the fallback line lands in it.
    LogCapture log;
    const auto image = thumbnail(Url::fileURL(path), 64);
    ASSERT_TRUE(image) << image.error().message;
    // Half a level of mean difference per channel leaves room for rounding only.
    EXPECT_LT(meanDifference(*image, expectedFallback(64)), 0.5);
    const auto lines = log.messages("Thumbnail");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "GLTF thumbnail fell back to the model icon: " + path);
}

TEST_F(ThumbnailTest, GlbAndRemoteFilesFallBackWithoutALoaderLine) {
    // Neither the binary file nor the remote URL reaches the scene loader, so no SceneLoading line
    // appears; one Thumbnail line still reports the fallback.
    const auto glb = dir.write("model.glb", "glTF\x02\0\0\0");
    for (const Url& url : {Url::fileURL(glb), *Url::parse("https://example.org/model.gltf")}) {
        SCOPED_TRACE(url.absoluteString());
        LogCapture log;
        const auto image = thumbnail(url, 32);
        ASSERT_TRUE(image);
        EXPECT_LT(meanDifference(*image, expectedFallback(32)), 0.5);
        EXPECT_TRUE(log.messages("SceneLoading").empty());
        EXPECT_EQ(log.messages("Thumbnail").size(), 1u);
    }
}

TEST_F(ThumbnailTest, WithoutAnIconTheRequestEndsWithTheError) {
    // The bundle is moved to a folder with no icon; TearDown restores it.
    Bundle::setMainBundlePath(dir.str() + "/Nothing.appex");
    const auto image = thumbnail(Url::fileURL(dir.str() + "/missing.gltf"), 32);
    ASSERT_FALSE(image);
    // With neither a model picture nor the icon, the request fails with this domain, code 1 and
    // message.
    EXPECT_EQ(image.error(), (Error{"OrvalisThumbnailExtension", 1, "Unable to render a GLTF thumbnail."}));
}

TEST_F(ThumbnailTest, TheHandlerIsCalledExactlyOnce) {
    ThumbnailProvider provider;
    std::atomic<int> calls{0};
    std::promise<void> first;
    provider.provideThumbnailForFileRequest({Url::fileURL(dir.str() + "/missing.gltf"), {16, 16}, 1},
                                            [&](std::shared_ptr<quicklook::ThumbnailReply>, std::optional<Error>) {
                                                // Only the first call fulfils the promise; a second
                                                // set_value would throw.
                                                if (++calls == 1) first.set_value();
                                            });
    // Waits at most 30 seconds for the first call before failing.
    ASSERT_EQ(first.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Anything still queued on the background executor runs before this sync returns.
    dispatch::backgroundExecutor().sync([] {});
    // A second call queued in the background would have run by now and raised the count.
    EXPECT_EQ(calls.load(), 1);
}

TEST(DrawAspectFitTest, WiderAndTallerPicturesAreFittedAndCentred) {
    RasterImage wide(200, 100), tall(50, 100);
    // Only alpha is set, so every pixel is opaque black.
    for (auto* image : {&wide, &tall})
        for (std::size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 255;
    // 64 points at scale 2 make 128 pixels, hence the 128 by 128 contexts.
    const quicklook::FileThumbnailRequest request{Url::fileURL("/a.gltf"), {64, 64}, 2};

    quicklook::DrawingContext wideContext(128, 128);
    // 200 by 100 scaled by 128/200 = 0.64 becomes 128 by 64, and (128 - 64) / 2 = 32 rows of
    // margin go above it.
    EXPECT_TRUE(ThumbnailProvider::drawAspectFit(wideContext, request, wide));
    // Fills the width: rows 32 to 95 are covered, the bands above and below are not.
    EXPECT_EQ(wideContext.raster().pixel(0, 31)[3], 0);
    EXPECT_EQ(wideContext.raster().pixel(0, 32)[3], 255);
    EXPECT_EQ(wideContext.raster().pixel(127, 95)[3], 255);
    EXPECT_EQ(wideContext.raster().pixel(127, 96)[3], 0);

    quicklook::DrawingContext tallContext(128, 128);
    // 50 by 100 scaled by 1.28 becomes 64 by 128, centred with 32 columns on either side.
    EXPECT_TRUE(ThumbnailProvider::drawAspectFit(tallContext, request, tall));
    // Fills the height: columns 32 to 95.
    EXPECT_EQ(tallContext.raster().pixel(31, 0)[3], 0);
    EXPECT_EQ(tallContext.raster().pixel(32, 127)[3], 255);
    EXPECT_EQ(tallContext.raster().pixel(95, 64)[3], 255);
    EXPECT_EQ(tallContext.raster().pixel(96, 64)[3], 0);
}

// A white quad facing up along y, with a bright red omni lamp half a unit above it, placed as a
// child of the quad.
std::shared_ptr<scenegraph::Scene> litQuadScene() {
    auto scene = std::make_shared<scenegraph::Scene>();
    auto geometry = std::make_shared<scenegraph::Geometry>();
    scenegraph::GeometryElement element;
    element.positions = {3, {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1}};
    element.normals = {3, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}};
    element.indices = {0, 2, 1, 0, 3, 2};
    geometry->elements.push_back(element);
    geometry->materials.push_back(std::make_shared<scenegraph::Material>());
    auto quad = scenegraph::Node::make("quad");
    quad->setGeometry(geometry);
    EXPECT_TRUE(scene->rootNode()->addChild(quad));
    auto lamp = scenegraph::Node::make("lamp");
    auto light = std::make_shared<scenegraph::Light>();
    light->type = scenegraph::LightType::Omni;
    light->color = {1, 0, 0};
    light->intensity = 50000;
    lamp->setLight(light);
    lamp->setPosition({0, 0.5, 0});
    EXPECT_TRUE(quad->addChild(lamp));
    return scene;
}

TEST(RenderThumbnailImageTest, FileLightsAreRemovedAndDefaultLightingUsed) {
    if (!render::Device::systemDefault()) GTEST_SKIP() << "no EGL device on this machine";
    auto withLight = litQuadScene();
    // The call renders 40 by 20 pixels and, as the walk below checks, strips lights from the scene
    // the caller passed in.
    const auto image = ThumbnailProvider::renderThumbnailImage(withLight, 40, 20);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 40u);
    EXPECT_EQ(image->height, 20u);
    bool anyLight = false;
    std::as_const(*withLight->rootNode()).walk([&](const scenegraph::Node& n) { anyLight = anyLight || n.light(); });
    EXPECT_FALSE(anyLight);
    // A strong red lamp would tint the white quad; the headlight leaves it grey.
    const auto* centre = image->pixel(20, 10);
    ASSERT_GT(centre[3], 0);
    // Nearly equal channels mean grey: the red lamp played no part.
    EXPECT_NEAR(centre[0], centre[1], 3);
    EXPECT_NEAR(centre[1], centre[2], 3);
}

TEST(RenderThumbnailImageTest, NothingToRenderGivesNoneAndLeavesTheSceneAlone) {
    auto scene = litQuadScene();
    // A zero width, a NaN height, an empty scene and a missing device each give no picture.
    EXPECT_FALSE(ThumbnailProvider::renderThumbnailImage(scene, 0, 10));
    EXPECT_FALSE(ThumbnailProvider::renderThumbnailImage(scene, 10, std::nan("")));
    EXPECT_FALSE(ThumbnailProvider::renderThumbnailImage(std::make_shared<scenegraph::Scene>(), 10, 10));
    render::Device::setSystemDefaultDisabledForTesting(true);
    EXPECT_FALSE(ThumbnailProvider::renderThumbnailImage(scene, 10, 10));
    // The device is switched back on so that later tests can render.
    render::Device::setSystemDefaultDisabledForTesting(false);
    bool anyLight = false;
    std::as_const(*scene->rootNode()).walk([&](const scenegraph::Node& n) { anyLight = anyLight || n.light(); });
    // The refusals return before touching the scene: the lamp is still there, and the root still
    // has only the quad.
    EXPECT_TRUE(anyLight);
    EXPECT_EQ(scene->rootNode()->children().size(), 1u);  // no camera was added
}

}  // namespace
}  // namespace orvalis
