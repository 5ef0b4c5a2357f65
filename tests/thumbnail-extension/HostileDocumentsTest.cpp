// The table of hostile documents (HostileDocuments.h): each one through the thumbnailer's
// own path, ending in a picture or in the fallback icon, with the log naming why a load
// failed. Documents that only a budget, a draw bound or an iterative walk stops would take
// gigabytes, minutes or the stack here without them.

#include <gtest/gtest.h>

#include <fstream>

#include "HostileDocuments.h"
#include "ThumbnailTestSupport.h"
#include "platform/foundation/Logger.h"
#include "platform/render/Device.h"
#include "scene-loading/GltfSceneLoader.h"

namespace orvalis {
namespace {

using hostile::Outcome;

class HostileDocumentsTest : public test::ThumbnailTest {
protected:
    void SetUp() override {
        ThumbnailTest::SetUp();
        if (!render::Device::systemDefault()) GTEST_SKIP() << "no EGL device on this machine";
        GltfSceneLoader::setDecodeBudgetForTesting(hostile::kTestDecodeBudget);
    }
    void TearDown() override {
        GltfSceneLoader::setDecodeBudgetForTesting(std::nullopt);
        ThumbnailTest::TearDown();
    }

    Url write(const std::string& folder, const hostile::Files& files) {
        const auto base = dir.path() / folder;
        std::filesystem::create_directories(base);
        for (const auto& [name, bytes] : files) {
            std::ofstream out(base / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        return Url::fileURL((base / "model.gltf").string());
    }
};

bool hasPixelsAboveBlank(const RasterImage& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] >= 8) return true;
    return false;
}

TEST_F(HostileDocumentsTest, EachEndsInAPictureOrTheIconWithTheCauseLogged) {
    constexpr double kSize = 64;
    // What the icon looks like at this size: the thumbnail of a file that is no document.
    const auto icon = thumbnail(write("not-a-document", {{"model.gltf", {'x'}}}), kSize);
    ASSERT_TRUE(icon) << icon.error().message;

    int index = 0;
    for (const auto& document : hostile::hostileDocuments()) {
        SCOPED_TRACE(document.name);
        const Url url = write("case-" + std::to_string(++index), document.build());
        LogCapture log;
        const auto image = thumbnail(url, kSize);
        ASSERT_TRUE(image) << image.error().message;
        if (document.outcome == Outcome::Icon) {
            EXPECT_EQ(image->pixels, icon->pixels) << "a picture instead of the icon";
        } else {
            EXPECT_NE(image->pixels, icon->pixels) << "the icon instead of a picture";
            EXPECT_TRUE(hasPixelsAboveBlank(*image));
        }
        // A picture comes without a failure on the way (an image left out, say).
        if (document.outcome == Outcome::Picture) {
            EXPECT_EQ(log.messages("SceneLoading"), std::vector<std::string>{});
        }
        if (!document.loadError.empty()) {
            bool named = false;
            for (const std::string& line : log.messages("SceneLoading"))
                named = named || line.find(document.loadError) != std::string::npos;
            EXPECT_TRUE(named) << "no load error naming \"" << document.loadError << "\"";
        }
    }
}

// The blank-picture rule at its edge: a blended surface that a person can just see still
// makes a picture; one that nobody can see makes the icon.
TEST_F(HostileDocumentsTest, TransparencyDecidesBetweenPictureAndIcon) {
    const auto icon = thumbnail(write("not-a-document", {{"model.gltf", {'x'}}}), 32);
    ASSERT_TRUE(icon);
    const std::pair<double, bool> cases[] = {{0.0, false}, {0.003, false}, {0.02, false}, {0.1, true}, {1.0, true}};
    for (const auto& [alpha, visible] : cases) {
        SCOPED_TRACE(alpha);
        const std::string text =
            R"({"asset":{"version":"2.0"},"buffers":[{"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA","byteLength":36}],
            "bufferViews":[{"buffer":0,"byteLength":36}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
            "materials":[{"alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,)" +
            std::to_string(alpha) + R"(]}}],
            "meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
        const auto image = thumbnail(write("alpha-" + std::to_string(alpha), {{"model.gltf", {text.begin(), text.end()}}}), 32);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixels != icon->pixels, visible);
    }
}

}  // namespace
}  // namespace orvalis
