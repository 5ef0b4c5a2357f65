// The KTX2 textures of the public sample models decode to the pictures of the same models'
// PNG versions, within what lossy compression allows.

#include <cctype>

#include <gtest/gtest.h>

#include "platform/gltf/ktx2/Ktx2Texture.h"
#include "support/TestSupport.h"
#include "Ktx2TestSupport.h"

namespace orvalis {
namespace {

// One model texture: its KTX2 path, the PNG of the same picture (both under modelsDir()), the
// expected mip count, where 0 skips the count check, and the expected sRGB flag.
struct SharedTexture {
    const char* ktx2;  // relative to tests/data/models
    const char* png;
    std::uint32_t levels;
    bool srgb;
};

constexpr SharedTexture kTextures[] = {
    {"Duck-ktx2-etc1s/DuckCM.ktx2", "Duck/DuckCM.png", 10, true},
    {"MaterialsSphere-ktx2-uastc/texture_BaseColor.ktx2", "MaterialsSphere/texture_BaseColor.png", 9, true},
    {"MaterialsSphere-ktx2-uastc/texture_Normal.ktx2", "MaterialsSphere/texture_Normal.png", 9, false},
    {"MaterialsSphere-ktx2-uastc/texture_SheenRoughness.ktx2", "MaterialsSphere/texture_SheenRoughness.png", 9, false},
    {"MaterialsSphere-ktx2-uastc/texture_Specular.ktx2", "MaterialsSphere/texture_Specular.png", 7, false},
    {"MaterialsSphere-ktx2-uastc/texture_ClearcoatRoughness.ktx2", "MaterialsSphere/texture_ClearcoatRoughness.png", 0, false},
    {"TextureTransformTest-ktx2-uastc/UV.ktx2", "TextureTransformTest/UV.png", 1, true},
    {"TextureTransformTest-ktx2-uastc/Arrow.ktx2", "TextureTransformTest/Arrow.png", 1, true},
    {"TextureTransformTest-ktx2-uastc/Correct.ktx2", "TextureTransformTest/Correct.png", 1, true},
    {"TextureTransformTest-ktx2-uastc/Error.ktx2", "TextureTransformTest/Error.png", 1, true},
    {"TextureTransformTest-ktx2-uastc/NotSupported.ktx2", "TextureTransformTest/NotSupported.png", 1, true},
};

class Ktx2SharedAssetTest : public ::testing::TestWithParam<SharedTexture> {};

TEST_P(Ktx2SharedAssetTest, MatchesThePngVersion) {
    const SharedTexture& texture = GetParam();
    const auto bytes = test::readBytes(test::modelsDir() / texture.ktx2);
    auto images = decodeKtx2ToImages(bytes);
    ASSERT_TRUE(images.has_value()) << images.error().message;
    // A levels value of 0, as for texture_ClearcoatRoughness, skips the mip count check.
    if (texture.levels != 0) {
        EXPECT_EQ(images->levels.size(), texture.levels);
    }
    EXPECT_EQ(images->srgb, texture.srgb);

    const auto reference = test::readPng(test::modelsDir() / texture.png);
    // Only level 0 is compared with the PNG; smaller levels are only checked for size below.
    const auto difference = test::compareImages(images->levels[0], reference);
    // ETC1S and UASTC are lossy: the whole picture must be close, single texels may not be.
    EXPECT_GE(difference.psnr, 35.0);
    // Both measures average over all four channels; maxChannel is not checked here, so single
    // texels may stray.
    EXPECT_LE(difference.meanAbsolute, 2.5);

    // Each smaller level halves the previous one.
    for (std::size_t level = 1; level < images->levels.size(); ++level) {
        EXPECT_EQ(images->levels[level].width, std::max(1u, images->levels[0].width >> level));
        EXPECT_EQ(images->levels[level].height, std::max(1u, images->levels[0].height >> level));
    }
}

// Names are the KTX2 path without its extension, with every non-alphanumeric character turned into
// '_': Duck-ktx2-etc1s/DuckCM.ktx2 becomes Duck_ktx2_etc1s_DuckCM.
INSTANTIATE_TEST_SUITE_P(Models, Ktx2SharedAssetTest, ::testing::ValuesIn(kTextures), [](const auto& info) {
    std::string name = info.param.ktx2;
    name = name.substr(0, name.rfind('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
}  // namespace orvalis
