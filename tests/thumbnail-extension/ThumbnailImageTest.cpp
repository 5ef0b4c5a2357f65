// Thumbnails of real models compared with reviewed baselines, the scale of a request, and a
// table of broken documents that must give the fallback icon, never a crash or a blank.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Files.h"
#include "platform/foundation/PngCodec.h"
#include "platform/render/Device.h"
#include "ThumbnailTestSupport.h"

namespace orvalis {
namespace {

using test::ThumbnailTest;

constexpr int kBaselineSize = 128;
// A pixel differs when one channel is off by more than this; a few may (antialiasing-free
// edges move by a pixel between GL drivers).
constexpr int kChannelTolerance = 24;
constexpr double kShareAllowedOver = 0.01;

std::filesystem::path outputDir() {
    const auto dir = std::filesystem::path(ORVALIS_BUILD_DIR) / "test-output" / "thumbnails";
    std::filesystem::create_directories(dir);
    return dir;
}

bool hasVisiblePixels(const RasterImage& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] > 0) return true;
    return false;
}

// Compares with tests/data/thumbnails/<name>.png; writes the actual picture (and a diff) to
// the build tree's test-output folder when the baseline is missing or differs.
void expectMatchesBaseline(const RasterImage& actual, const std::string& name) {
    const auto baselinePath = test::testDataDir() / "thumbnails" / (name + ".png");
    const auto actualPath = outputDir() / (name + ".png");
    const auto bytes = readFile(baselinePath.string());
    if (!bytes) {
        (void)writePngFile(actualPath.string(), actual);
        FAIL() << "no baseline " << baselinePath << "; review " << actualPath << " and copy it there";
    }
    const auto baseline = decodePng(*bytes);
    ASSERT_TRUE(baseline);
    ASSERT_EQ(baseline->width, actual.width);
    ASSERT_EQ(baseline->height, actual.height);
    RasterImage diff(actual.width, actual.height);
    std::size_t over = 0;
    for (std::size_t p = 0; p < actual.pixels.size(); p += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(actual.pixels[p + c]) - int(baseline->pixels[p + c])));
        if (worst > kChannelTolerance) ++over;
        diff.pixels[p] = static_cast<std::uint8_t>(std::min(255, worst * 4));
        diff.pixels[p + 3] = 255;
    }
    const double share = double(over) / (actual.width * actual.height);
    if (share > kShareAllowedOver) {
        (void)writePngFile(actualPath.string(), actual);
        (void)writePngFile((outputDir() / (name + "-diff.png")).string(), diff);
        ADD_FAILURE() << name << ": " << share * 100 << "% of pixels differ from the baseline; see " << actualPath;
    }
}

class ThumbnailImageTest : public ThumbnailTest {
protected:
    void SetUp() override {
        ThumbnailTest::SetUp();
        if (!render::Device::systemDefault()) GTEST_SKIP() << "no EGL device on this machine";
    }
};

TEST_F(ThumbnailImageTest, ModelsMatchTheirBaselines) {
    const std::pair<const char*, const char*> models[] = {
        {"Duck", "Duck/Duck.gltf"},                                  // textured
        {"CesiumMan", "CesiumMan/CesiumMan.gltf"},                   // skinned
        {"SpecGlossVsMetalRough", "SpecGlossVsMetalRough/SpecGlossVsMetalRough.gltf"},
        {"CesiumMilkTruck-draco", "CesiumMilkTruck-draco/CesiumMilkTruck.gltf"},
        {"UnlitTest", "UnlitTest/UnlitTest.gltf"},
    };
    for (const auto& [name, relative] : models) {
        SCOPED_TRACE(name);
        const auto image = thumbnail(Url::fileURL((test::modelsDir() / relative).string()), kBaselineSize);
        ASSERT_TRUE(image) << image.error().message;
        expectMatchesBaseline(*image, name);
    }
}

TEST_F(ThumbnailImageTest, ScaleTwoRendersTwiceAsManyPixels) {
    const auto path = test::testDataDir() / "thumbnails" / "triangle.gltf";
    const auto one = thumbnail(Url::fileURL(path.string()), 32, 1);
    const auto two = thumbnail(Url::fileURL(path.string()), 32, 2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->width, 32u);
    EXPECT_EQ(two->width, 64u);
    EXPECT_EQ(two->height, 64u);
    EXPECT_TRUE(hasVisiblePixels(*two));
}

// Broken documents: each must end in the fallback icon or a picture with something in it.
TEST_F(ThumbnailImageTest, BrokenDocumentsNeverCrashHangOrGoBlank) {
    const std::string triangle = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}])";
    const std::pair<const char*, std::string> documents[] = {
        {"empty file", ""},
        {"not JSON", "glTF binary?"},
        {"top-level list", "[]"},
        {"no asset", "{}"},
        {"unknown required extension", R"({"asset":{"version":"2.0"},"extensionsRequired":["EXT_unknown"]})"},
        {"missing buffer file", R"({"asset":{"version":"2.0"},"buffers":[{"uri":"gone.bin","byteLength":36}]})"},
        {"accessor past the end",
         R"({"asset":{"version":"2.0"},"buffers":[{"uri":"data:application/octet-stream;base64,AAAA","byteLength":3}],
             "bufferViews":[{"buffer":0,"byteLength":3}],
             "accessors":[{"bufferView":0,"componentType":5126,"count":1000000,"type":"VEC3"}],)" + triangle + "}"},
        {"bad base64", R"({"asset":{"version":"2.0"},"buffers":[{"uri":"data:application/octet-stream;base64,@@@@","byteLength":3}]})"},
        {"huge count without data",
         R"({"asset":{"version":"2.0"},"accessors":[{"componentType":5126,"count":4000000000,"type":"MAT4"}],)" + triangle + "}"},
        {"node cycle", R"({"asset":{"version":"2.0"},"nodes":[{"children":[1]},{"children":[0]}],"scenes":[{"nodes":[0]}]})"},
        {"self parent", R"({"asset":{"version":"2.0"},"nodes":[{"children":[0]}],"scenes":[{"nodes":[0]}]})"},
        {"mesh index out of range", R"({"asset":{"version":"2.0"},"nodes":[{"mesh":7}],"scenes":[{"nodes":[0]}]})"},
        {"non-finite matrix", R"({"asset":{"version":"2.0"},"nodes":[{"matrix":[1e400,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]}]})"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
        // Geometry that loads but draws nothing: the icon, not an empty picture.
        {"not-a-number positions", R"({"asset":{"version":"2.0"},
            "buffers":[{"uri":"data:application/octet-stream;base64,AADAfwAAwH8AAMB/AADAfwAAwH8AAMB/AADAfwAAwH8AAMB/","byteLength":36}],
            "bufferViews":[{"buffer":0,"byteLength":36}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)" + triangle + "}"},
        {"scaled to nothing", R"({"asset":{"version":"2.0"},
            "buffers":[{"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA","byteLength":36}],
            "bufferViews":[{"buffer":0,"byteLength":36}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
            "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0,"scale":[0,0,0]}],"scenes":[{"nodes":[0]}]})"},
        {"beyond float precision", R"({"asset":{"version":"2.0"},
            "buffers":[{"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA","byteLength":36}],
            "bufferViews":[{"buffer":0,"byteLength":36}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
            "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0,"translation":[1e30,0,0]}],"scenes":[{"nodes":[0]}]})"},
    };
    for (const auto& [name, text] : documents) {
        SCOPED_TRACE(name);
        const auto path = dir.write(std::string("broken-") + std::to_string(std::hash<std::string>{}(name)) + ".gltf", text);
        const auto image = thumbnail(Url::fileURL(path), 32);
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_TRUE(hasVisiblePixels(*image));
    }
}

}  // namespace
}  // namespace orvalis
