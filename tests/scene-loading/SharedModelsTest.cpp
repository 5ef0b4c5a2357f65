// Every public model loads through the scene loader, and its thumbnail framing agrees with
// the centre and extents that an independent renderer measured for it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <simdjson.h>

#include "ConverterTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/gltf/SceneConverter.h"
#include "scene-core/PreviewSceneCameraFactory.h"
#include "scene-loading/GltfSceneLoader.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// One "ok" entry of the render log. model is a path relative to the models directory. center and
// extents give the measured x, y and z.
struct Measured {
    std::string model;
    double center[3];
    double extents[3];
};

std::vector<Measured> readRenderLog() {
    std::vector<Measured> out;
    const auto dir = test::referenceRendersDir();
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // An unreadable or missing log returns an empty list, which the thumbnail test reports through
    // its ASSERT_FALSE.
    if (parser.load((dir / "render-log.json").string()).get(root) != simdjson::SUCCESS) return out;
    for (simdjson::dom::element entry : root["models"]) {
        std::string_view model, status;
        // get() returns a nonzero error code when a field is absent or not a string. Such entries,
        // and any whose status is not "ok", are skipped.
        if (entry["model"].get(model) || entry["status"].get(status) || status != "ok") continue;
        // The two arrays start at zero, so an axis the log leaves out is compared against 0.
        Measured m{std::string(model), {}, {}};
        int i = 0;
        for (simdjson::dom::element v : entry["center"]) m.center[i++] = double(v);
        i = 0;
        for (simdjson::dom::element v : entry["extents"]) m.extents[i++] = double(v);
        out.push_back(m);
    }
    return out;
}

class SharedModelsTest : public testing::Test {
protected:
    // Each test runs with Bundle reporting that it runs as an extension. TearDown resets the value
    // to nullopt so the override does not reach later tests.
    void SetUp() override { Bundle::setRunsAsExtensionForTesting(true); }
    void TearDown() override { Bundle::setRunsAsExtensionForTesting(std::nullopt); }
    // As a fixture member, home is constructed before SetUp and destroyed after TearDown for every
    // test.
    test::IsolatedHome home;
};

// The converter's own tests hold its scenes against each document's JSON; here every model
// comes through the whole load road with the same contents as a direct conversion.
TEST_F(SharedModelsTest, EveryModelLoadsWithTheConvertersContents) {
    // The final count check catches a models directory that has gained or lost .gltf files, since
    // a missing file would otherwise pass unnoticed.
    int models = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::modelsDir())) {
        if (entry.path().extension() != ".gltf") continue;
        // The relative path serves both as the trace label and as the key for loading the same
        // model through the converter test support.
        const auto relative = std::filesystem::relative(entry.path(), test::modelsDir()).string();
        SCOPED_TRACE(relative);
        ++models;
        const auto output = GltfSceneLoader::loadAndWait(Url::fileURL(entry.path().string()));
        ASSERT_TRUE(output) << output.error().message;
        ASSERT_TRUE(output->scene);

        // The reference route loads the same file directly and converts it without the scene
        // loader. Its counts and animation names are what the loader's output must match.
        const auto asset = gltf::test::loadSharedModel(relative);
        ASSERT_TRUE(asset) << asset.error().message;
        const gltf::SceneConverter direct(*asset);
        ASSERT_TRUE(direct.defaultScene());
        const auto loaded = gltf::test::countScene(*output->scene);
        const auto converted = gltf::test::countScene(*direct.defaultScene());
        EXPECT_EQ(loaded.nodes, converted.nodes);
        EXPECT_EQ(loaded.geometries, converted.geometries);
        EXPECT_EQ(loaded.elements, converted.elements);
        EXPECT_EQ(loaded.materials, converted.materials);
        EXPECT_EQ(loaded.lights, converted.lights);
        EXPECT_EQ(loaded.cameras, converted.cameras);
        EXPECT_EQ(loaded.skinners, converted.skinners);
        EXPECT_EQ(loaded.morphers, converted.morphers);
        EXPECT_EQ(loaded.instances, converted.instances);
        EXPECT_EQ(loaded.texturedSlots, converted.texturedSlots);
        // Asserting the sizes first keeps the index loop below from reading past either list.
        // Names are compared by position, so the order must match as well.
        ASSERT_EQ(output->animations.size(), direct.animations().size());
        for (std::size_t i = 0; i < output->animations.size(); ++i)
            EXPECT_EQ(output->animations[i]->name(), direct.animations()[i]->name());
    }
    EXPECT_EQ(models, 27);
}

// Skinned models count as drawn in the model pose, as the reference measured them:
// SimpleSkin's stored vertices span x from 0 to 1, its joints draw them from -0.5 to 0.5.
TEST_F(SharedModelsTest, ThumbnailBoundsAgreeWithTheReferenceFraming) {
    const auto measured = readRenderLog();
    ASSERT_FALSE(measured.empty()) << "render-log.json is missing or unreadable";
    for (const auto& m : measured) {
        SCOPED_TRACE(m.model);
        const auto output = GltfSceneLoader::loadAndWait(Url::fileURL((test::modelsDir() / m.model).string()));
        ASSERT_TRUE(output) << output.error().message;
        const auto& root = *output->scene->rootNode();
        const auto bounds = PreviewSceneCameraFactory::worldGeometryThumbnailBounds(root, root);
        // The tolerance is 1% of the largest measured extent plus 1e-5, so a flat model still gets
        // some slack. For example, extents (2, 0.5, 1) give a tolerance of 0.02001 on every axis.
        const double size = std::max({m.extents[0], m.extents[1], m.extents[2]});
        const double tolerance = 0.01 * size + 1e-5;
        // The float bounds are copied into arrays so the axis loop can index them alongside the
        // measured doubles.
        const float center[3] = {bounds.center.x, bounds.center.y, bounds.center.z};
        const float extents[3] = {bounds.extents.x, bounds.extents.y, bounds.extents.z};
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(center[axis], m.center[axis], tolerance) << "axis " << axis;
            EXPECT_NEAR(extents[axis], m.extents[axis], tolerance) << "axis " << axis;
        }
    }
}

}  // namespace
}  // namespace orvalis
