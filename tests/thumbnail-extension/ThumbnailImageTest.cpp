// Thumbnails of real models compared with reviewed baselines, the scale of a request, and a
// table of broken documents that must give the fallback icon, never a crash or a blank.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Base64.h"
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

// Pixels whose coverage (alpha >= 128) differs between two pictures of one size.
std::size_t coverageDifference(const RasterImage& a, const RasterImage& b) {
    std::size_t differ = 0;
    for (std::size_t i = 3; i < a.pixels.size(); i += 4) differ += (a.pixels[i] >= 128) != (b.pixels[i] >= 128);
    return differ;
}

std::size_t coveredPixels(const RasterImage& image) {
    std::size_t covered = 0;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) covered += image.pixels[i] >= 128;
    return covered;
}

// A grid of lines one pixel wide: detail that only a render at the full pixel size keeps.
std::string lineGridDocument() {
    std::vector<float> positions;
    for (int i = 0; i <= 8; ++i) {
        const float t = i / 8.0f;
        positions.insert(positions.end(), {t, 0, 0, t, 1, 0, 0, t, 0, 1, t, 0});
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(positions.data());
    const std::size_t length = positions.size() * sizeof(float);
    return R"({"asset":{"version":"2.0"},
        "buffers":[{"byteLength":)" + std::to_string(length) + R"(,"uri":"data:application/octet-stream;base64,)" +
           base64Encode(std::span(bytes, length)) + R"("}],
        "bufferViews":[{"buffer":0,"byteLength":)" + std::to_string(length) + R"(}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(positions.size() / 3) +
           R"(,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":1}]}],
        "nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
}

// Scale 2 renders twice the pixels: a 32-point request at scale 2 is the picture of a
// 64-point request at scale 1, lines one pixel wide included, not a 32-pixel picture
// enlarged (whose lines come out two pixels wide).
TEST_F(ThumbnailImageTest, ScaleTwoRendersTwiceAsManyPixels) {
    const auto triangle = test::testDataDir() / "thumbnails" / "triangle.gltf";
    const auto one = thumbnail(Url::fileURL(triangle.string()), 32, 1);
    const auto two = thumbnail(Url::fileURL(triangle.string()), 32, 2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->width, 32u);
    EXPECT_EQ(two->width, 64u);
    EXPECT_EQ(two->height, 64u);
    EXPECT_TRUE(hasVisiblePixels(*two));

    const auto grid = Url::fileURL(dir.write("grid.gltf", lineGridDocument()));
    const auto small = thumbnail(grid, 32, 1);
    const auto scaled = thumbnail(grid, 32, 2);
    const auto large = thumbnail(grid, 64, 1);
    ASSERT_TRUE(small && scaled && large);
    ASSERT_EQ(scaled->width, 64u);
    const std::size_t lines = coveredPixels(*large);
    ASSERT_GT(lines, 300u);  // the grid is drawn, not the icon
    EXPECT_LE(coverageDifference(*scaled, *large), lines / 50);
    // What a provider that rendered at 1x and enlarged the picture would reply: thick lines.
    quicklook::DrawingContext enlarged(64, 64);
    enlarged.drawImage(*small, quicklook::Rect{0, 0, 64, 64});
    EXPECT_GT(coverageDifference(enlarged.raster(), *large), lines / 4);
}

template <class T>
void appendValues(std::string& bytes, std::initializer_list<T> values) {
    for (T v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The share of pixels covered in either picture that are covered in both (alpha >= 128).
double silhouetteIoU(const RasterImage& a, const RasterImage& b) {
    std::size_t both = 0, either = 0;
    for (std::size_t i = 3; i < a.pixels.size() && i < b.pixels.size(); i += 4) {
        const bool inA = a.pixels[i] >= 128, inB = b.pixels[i] >= 128;
        both += inA && inB;
        either += inA || inB;
    }
    return either ? double(both) / either : 0;
}

// A quantized skinned mesh (integer positions 0 to 1000; the inverse bind matrix scales
// them to two units and the joint moves and turns them) is framed on what is drawn, so
// its thumbnail shows the same silhouette as the drawn shape stored plainly. Framed on
// its stored box, centred far away at (500, 500, 0), it would be a dot in a corner.
TEST_F(ThumbnailImageTest, QuantizedSkinIsFramedOnWhatIsDrawn) {
    // An L in the xy plane.
    const int quantized[6][2] = {{0, 0}, {1000, 0}, {1000, 250}, {250, 250}, {250, 1000}, {0, 1000}};
    std::string skinBin;
    for (const auto& q : quantized)  // VEC3 of unsigned shorts, padded to a 4-byte stride
        appendValues<std::uint16_t>(skinBin, {std::uint16_t(q[0]), std::uint16_t(q[1]), 0, 0});
    for (int v = 0; v < 6; ++v) appendValues<std::uint8_t>(skinBin, {0, 0, 0, 0});
    for (int v = 0; v < 6; ++v) appendValues<float>(skinBin, {1, 0, 0, 0});
    appendValues<std::uint16_t>(skinBin, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5});
    // Inverse bind matrix: p = 0.002 q - (1, 1, 0), column-major.
    appendValues<float>(skinBin, {0.002f, 0, 0, 0, 0, 0.002f, 0, 0, 0, 0, 0.002f, 0, -1, -1, 0, 1});
    dir.write("skin.bin", skinBin);  // 48 + 24 + 96 + 24 + 64 = 256 bytes
    const std::string skinned = dir.write("skinned.gltf", R"({"asset":{"version":"2.0"},
        "extensionsUsed":["KHR_mesh_quantization"],"extensionsRequired":["KHR_mesh_quantization"],
        "buffers":[{"uri":"skin.bin","byteLength":256}],
        "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48,"byteStride":8},
                       {"buffer":0,"byteOffset":48,"byteLength":24},{"buffer":0,"byteOffset":72,"byteLength":96},
                       {"buffer":0,"byteOffset":168,"byteLength":24},{"buffer":0,"byteOffset":192,"byteLength":64}],
        "accessors":[{"bufferView":0,"componentType":5123,"count":6,"type":"VEC3","min":[0,0,0],"max":[1000,1000,0]},
                     {"bufferView":1,"componentType":5121,"count":6,"type":"VEC4"},
                     {"bufferView":2,"componentType":5126,"count":6,"type":"VEC4"},
                     {"bufferView":3,"componentType":5123,"count":12,"type":"SCALAR"},
                     {"bufferView":4,"componentType":5126,"count":1,"type":"MAT4"}],
        "materials":[{"doubleSided":true}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0,"JOINTS_0":1,"WEIGHTS_0":2},"indices":3,"material":0}]}],
        "skins":[{"joints":[1],"inverseBindMatrices":4}],
        "nodes":[{"mesh":0,"skin":0},{"translation":[30,-12,4],"rotation":[0,0,0.70710678,0.70710678]}],
        "scenes":[{"nodes":[0,1]}]})");

    // The same L where the joint draws it: turned a quarter about z, then moved.
    std::string plainBin;
    for (const auto& q : quantized) {
        const float x = 0.002f * q[0] - 1, y = 0.002f * q[1] - 1;
        appendValues<float>(plainBin, {30 - y, -12 + x, 4});
    }
    appendValues<std::uint16_t>(plainBin, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5});
    dir.write("plain.bin", plainBin);  // 72 + 24 bytes
    const std::string plain = dir.write("plain.gltf", R"({"asset":{"version":"2.0"},
        "buffers":[{"uri":"plain.bin","byteLength":96}],
        "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":72},{"buffer":0,"byteOffset":72,"byteLength":24}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":6,"type":"VEC3","min":[29,-13,4],"max":[31,-11,4]},
                     {"bufferView":1,"componentType":5123,"count":12,"type":"SCALAR"}],
        "materials":[{"doubleSided":true}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],
        "nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})");

    const auto skinnedImage = thumbnail(Url::fileURL(skinned), 64);
    const auto plainImage = thumbnail(Url::fileURL(plain), 64);
    ASSERT_TRUE(skinnedImage && plainImage);
    EXPECT_GT(silhouetteIoU(*skinnedImage, *plainImage), 0.95);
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
