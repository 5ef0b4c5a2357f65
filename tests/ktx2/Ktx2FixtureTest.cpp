// Decoding of files made by an independent Basis Universal encoder, against the PNGs that an
// independent decoder unpacked from the same files (tests/data/ktx2/generate.sh).

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/gltf/ktx2/Ktx2Texture.h"
#include "Ktx2TestSupport.h"

namespace orvalis {
namespace {

using test::compareImages;
using test::ktx2FixtureDir;
using test::readBytes;
using test::readPng;

// One expected result per test file: name is both the stem of the .ktx2 file and the prefix of its
// per-level PNG references, and levels must be the real mip count because the test asserts it
// before indexing the decoded levels.
struct Fixture {
    const char* name;
    Ktx2Payload payload;
    std::uint32_t width, height, levels;
    bool srgb, alpha;
};

// The reference of an ETC1S file is its ETC2 unpacking: colour bit-exact, alpha re-encoded
// as EAC by the unpacking tool, hence the wider alpha tolerance. UASTC references are the
// lossless ASTC unpacking; they differ by at most 1 where our sRGB files use the sRGB
// endpoint expansion and the tool's decoder the linear one.
constexpr Fixture kFixtures[] = {
    {"etc1s-srgb-rgb-mips", Ktx2Payload::etc1s, 64, 64, 7, true, false},
    {"etc1s-linear-rgba", Ktx2Payload::etc1s, 50, 38, 1, false, true},
    {"etc1s-srgb-rgba-mips", Ktx2Payload::etc1s, 32, 48, 6, true, true},
    {"uastc-srgb-rgba-mips", Ktx2Payload::uastc, 64, 64, 7, true, true},
    {"uastc-linear-rgb", Ktx2Payload::uastc, 48, 32, 1, false, false},
    {"uastc-zstd-srgb-rgb-mips", Ktx2Payload::uastc, 64, 32, 7, true, false},
    {"uastc-zstd-linear-rgba", Ktx2Payload::uastc, 37, 29, 1, false, true},
};

// Parameterised over kFixtures, so every fixture row runs the whole decode-and-compare test once.
class Ktx2FixtureTest : public ::testing::TestWithParam<Fixture> {};

// Checks the header state before transcoding, transcodes once to RGBA8, then checks each level
// twice: against the texture's own raw data at imageOffset, and against the reference PNG within
// the tolerances below.
TEST_P(Ktx2FixtureTest, DecodesEveryLevelToTheReferencePixels) {
    const Fixture& fixture = GetParam();
    const auto bytes = readBytes(ktx2FixtureDir() / (std::string(fixture.name) + ".ktx2"));
    auto texture = Ktx2Texture::createFromMemory(bytes);
    // ASSERT stops the test here so texture-> below is never used on an empty result; the streamed
    // message carries the decoder's error.
    ASSERT_TRUE(texture.has_value()) << texture.error().message;
    EXPECT_EQ(texture->payload(), fixture.payload);
    // Before transcoding a Basis payload has no Vulkan format, so the format is kVkFormatUndefined
    // and needsTranscoding is true.
    EXPECT_TRUE(texture->needsTranscoding());
    EXPECT_EQ(texture->vkFormat(), Ktx2Texture::kVkFormatUndefined);
    EXPECT_EQ(texture->baseWidth(), fixture.width);
    EXPECT_EQ(texture->baseHeight(), fixture.height);
    // ASSERT, not EXPECT, because the loop below indexes the decoded levels up to fixture.levels.
    ASSERT_EQ(texture->levelCount(), fixture.levels);
    EXPECT_EQ(texture->isSrgb(), fixture.srgb);
    EXPECT_EQ(texture->hasAlpha(), fixture.alpha);

    // Transcoding to rgba8 clears needsTranscoding and sets an 8-bit RGBA format picked by the
    // sRGB flag.
    ASSERT_TRUE(texture->transcodeBasis(Ktx2TranscodeFormat::rgba8).has_value());
    EXPECT_FALSE(texture->needsTranscoding());
    EXPECT_EQ(texture->vkFormat(),
              fixture.srgb ? Ktx2Texture::kVkFormatR8G8B8A8Srgb : Ktx2Texture::kVkFormatR8G8B8A8Unorm);
    auto levels = texture->levelImages();
    ASSERT_TRUE(levels.has_value()) << levels.error().message;
    ASSERT_EQ(levels->size(), fixture.levels);

    // Colour may differ by 1 only for UASTC sRGB files; every other colour comparison must be
    // exact. Alpha gets 12 for ETC1S and otherwise follows colour, so etc1s-linear-rgba allows 0
    // and 12, uastc-srgb-rgba-mips 1 and 1.
    const int colorTolerance = fixture.payload == Ktx2Payload::uastc && fixture.srgb ? 1 : 0;
    const int alphaTolerance = fixture.payload == Ktx2Payload::etc1s ? 12 : colorTolerance;
    for (std::uint32_t level = 0; level < fixture.levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const auto& image = (*levels)[level];
        // Each level halves with a floor of 1: the 64x32 fixture's level 6 is 64>>6 = 1 wide and
        // max(1, 32>>6 = 0) = 1 high.
        EXPECT_EQ(image.width, std::max(1u, fixture.width >> level));
        EXPECT_EQ(image.height, std::max(1u, fixture.height >> level));
        // The raw data of the level is the same picture, rows of width * 4 bytes.
        EXPECT_EQ(texture->rowPitch(level), std::size_t{image.width} * 4);
        // ASSERT guards std::equal below, which reads image.pixels.size() bytes from data()
        // starting at the level's offset.
        ASSERT_EQ(texture->imageSize(level), image.pixels.size());
        // After transcoding, levelImages and the raw data() must hold the same bytes for each
        // level, so both ways of reading a level agree.
        EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(),
                               texture->data().begin() + static_cast<std::ptrdiff_t>(texture->imageOffset(level))));

        const auto reference = readPng(ktx2FixtureDir() / (std::string(fixture.name) + ".level" +
                                                            std::to_string(level) + ".png"));
        const auto difference = compareImages(image, reference);
        // Indices 0 to 2 of maxChannel are colour; index 3 is alpha.
        for (int c = 0; c < 3; ++c) EXPECT_LE(difference.maxChannel[c], colorTolerance) << "channel " << c;
        EXPECT_LE(difference.maxChannel[3], alphaTolerance);
        // Files without alpha override the wider ETC1S alpha tolerance: for etc1s-srgb-rgb-mips
        // alpha must match exactly, not within 12.
        if (!fixture.alpha) {
            EXPECT_EQ(difference.maxChannel[3], 0);
        }
    }
}

// Test names come from the fixture names with '-' turned into '_', since gtest accepts only
// letters, digits and underscores: etc1s-srgb-rgb-mips becomes etc1s_srgb_rgb_mips.
INSTANTIATE_TEST_SUITE_P(Files, Ktx2FixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// decodeKtx2ToImages decodes in one call and returns the levels together with the descriptor
// flags; this fixture is linear, has alpha, and has one 37x29 level.
TEST(Ktx2TextureTest, OneCallDecodeReportsTheDescriptorFlags) {
    const auto bytes = readBytes(ktx2FixtureDir() / "uastc-zstd-linear-rgba.ktx2");
    auto images = decodeKtx2ToImages(bytes);
    ASSERT_TRUE(images.has_value()) << images.error().message;
    ASSERT_EQ(images->levels.size(), 1u);
    EXPECT_FALSE(images->srgb);
    EXPECT_TRUE(images->hasAlpha);
    EXPECT_FALSE(images->premultiplied);
    EXPECT_EQ(images->levels[0].width, 37u);
    EXPECT_EQ(images->levels[0].height, 29u);
}

// Without transcodeBasis a UASTC texture exposes its levels as block data, so the pitches and
// sizes count 16-byte blocks, not pixels.
TEST(Ktx2TextureTest, UastcLevelsAreInflatedBlocksBeforeTranscoding) {
    const auto bytes = readBytes(ktx2FixtureDir() / "uastc-zstd-srgb-rgb-mips.ktx2");
    auto texture = Ktx2Texture::createFromMemory(bytes);
    ASSERT_TRUE(texture.has_value()) << texture.error().message;
    // 64x32 is 16x8 blocks of 16 bytes; each level follows the previous one.
    EXPECT_EQ(texture->rowPitch(0), 16u * 16u);
    EXPECT_EQ(texture->imageSize(0), 16u * 8u * 16u);
    EXPECT_EQ(texture->imageOffset(0), 0u);
    EXPECT_EQ(texture->imageOffset(1), texture->imageSize(0));
    // A 2x1 level still takes one whole block.
    EXPECT_EQ(texture->imageSize(5), 16u);
    // data() holds the levels back to back with no padding, so the level sizes add up to its
    // length.
    std::size_t total = 0;
    for (std::uint32_t level = 0; level < texture->levelCount(); ++level) total += texture->imageSize(level);
    EXPECT_EQ(texture->data().size(), total);
}

// An ETC1S texture can be decoded straight from the payload without a state change; a later
// transcodeBasis gives the same pixels, and a second transcodeBasis fails with wrongState while
// the images stay readable.
TEST(Ktx2TextureTest, DirectImagesEqualTranscodedOnesAndTranscodingTwiceFails) {
    const auto bytes = readBytes(ktx2FixtureDir() / "etc1s-linear-rgba.ktx2");
    auto texture = Ktx2Texture::createFromMemory(bytes);
    ASSERT_TRUE(texture.has_value()) << texture.error().message;
    EXPECT_EQ(texture->rowPitch(0), 0u);  // variable-length slices
    // Images straight from the Basis payload leave the texture as it was.
    auto direct = texture->levelImages();
    ASSERT_TRUE(direct.has_value()) << direct.error().message;
    EXPECT_TRUE(texture->needsTranscoding());

    ASSERT_TRUE(texture->transcodeBasis().has_value());
    auto transcoded = texture->levelImages();
    ASSERT_TRUE(transcoded.has_value());
    ASSERT_EQ(transcoded->size(), 1u);
    EXPECT_EQ((*transcoded)[0].pixels, (*direct)[0].pixels);
    // The file has only level 0, so asking for level 1 returns an error.
    EXPECT_FALSE(texture->levelImage(1).has_value());

    auto again = texture->transcodeBasis();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().domain, "KTX2");
    EXPECT_EQ(again.error().code, static_cast<int>(Ktx2ErrorCode::wrongState));
    // The rejected second transcode leaves the already transcoded texture readable.
    EXPECT_TRUE(texture->levelImages().has_value());
}

// Each levelImage(level) must equal the same entry of levelImages; an index equal to levelCount is
// rejected with wrongState.
TEST(Ktx2TextureTest, OneLevelDecodesAloneToTheSamePixels) {
    const auto bytes = readBytes(ktx2FixtureDir() / "etc1s-srgb-rgba-mips.ktx2");
    auto texture = Ktx2Texture::createFromMemory(bytes);
    ASSERT_TRUE(texture.has_value()) << texture.error().message;
    auto all = texture->levelImages();
    ASSERT_TRUE(all.has_value());
    for (std::uint32_t level = 0; level < texture->levelCount(); ++level) {
        auto one = texture->levelImage(level);
        ASSERT_TRUE(one.has_value()) << one.error().message;
        EXPECT_EQ(one->pixels, (*all)[level].pixels) << "level " << level;
    }
    auto missing = texture->levelImage(texture->levelCount());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, static_cast<int>(Ktx2ErrorCode::wrongState));
}

}  // namespace
}  // namespace orvalis
