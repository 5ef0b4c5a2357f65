// Damaged and hostile files, each built in code from a good fixture: every one must fail
// with a clear KTX2 error, and no mutation of a good file may crash the decoder.

#include <functional>

#include <gtest/gtest.h>

#include "platform/gltf/ktx2/Ktx2Texture.h"
#include "Ktx2TestSupport.h"

namespace orvalis {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian read: byte at+7 is shifted in first and ends up most significant; at() throws if
// any of the 8 bytes lies past the end.
std::uint64_t getU64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}
// Keeps the low four bytes of the 64-bit read, so eight bytes must exist from at even for a 32-bit
// field.
std::uint32_t getU32(const Bytes& b, std::size_t at) { return static_cast<std::uint32_t>(getU64(b, at) & 0xFFFFFFFF); }
// Little-endian writes, low byte first, bounds-checked by at().
void putU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
void putU64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Header fields and the first level-index entry.
constexpr std::size_t kVkFormat = 12, kWidth = 20, kDepth = 28, kFaces = 36, kLevels = 40, kScheme = 44,
                      kDfdOffset = 48, kDfdLength = 52, kSgdOffset = 64, kSgdLength = 72, kLevel0 = 80;
// The first BasisLZ image descriptor, relative to the global data.
constexpr std::size_t kImageDesc0 = 20;

// name becomes the test name, fixture is a file base name in the fixture folder, and damage edits
// the good bytes in place before the second decode.
struct DamageCase {
    const char* name;
    const char* fixture;
    std::function<void(Bytes&)> damage;
    Ktx2ErrorCode expected;
};

// Level entries are 24 bytes apart, so the cut-short case ends the file at 80 + 72 = 152 bytes.
// ~std::uint64_t{0} − 8 makes adding any length over 8 to the offset wrap a 64-bit sum, and 1u <<
// 30 puts a slice offset far past the file. The descriptor's first u32 is its total size, set 4
// above kDfdLength.
const DamageCase kCases[] = {
    {"EmptyFile", "uastc-linear-rgb", [](Bytes& b) { b.clear(); }, Ktx2ErrorCode::truncated},
    {"TruncatedHeader", "uastc-linear-rgb", [](Bytes& b) { b.resize(60); }, Ktx2ErrorCode::truncated},
    {"WrongIdentifier", "uastc-linear-rgb", [](Bytes& b) { b[5] = '1'; }, Ktx2ErrorCode::badHeader},
    {"LevelIndexCutShort", "etc1s-srgb-rgb-mips", [](Bytes& b) { b.resize(kLevel0 + 24 * 3); },
     Ktx2ErrorCode::truncated},
    {"LevelPastTheEnd", "uastc-linear-rgb", [](Bytes& b) { putU64(b, kLevel0, b.size() - 4); },
     Ktx2ErrorCode::badLevelIndex},
    {"LevelOffsetOverflows", "uastc-linear-rgb", [](Bytes& b) { putU64(b, kLevel0, ~std::uint64_t{0} - 8); },
     Ktx2ErrorCode::badLevelIndex},
    {"FileCutInsideTheLevels", "uastc-srgb-rgba-mips", [](Bytes& b) { b.resize(b.size() - 100); },
     Ktx2ErrorCode::badLevelIndex},
    {"UastcLevelOfTheWrongSize", "uastc-linear-rgb", [](Bytes& b) { putU64(b, kLevel0 + 8, getU64(b, kLevel0 + 8) - 16); },
     Ktx2ErrorCode::badLevelIndex},
    {"MoreLevelsThanTheSizeAllows", "etc1s-srgb-rgb-mips", [](Bytes& b) { putU32(b, kLevels, 20); },
     Ktx2ErrorCode::badHeader},
    {"DescriptorOutsideTheFile", "uastc-linear-rgb", [](Bytes& b) { putU32(b, kDfdOffset, static_cast<std::uint32_t>(b.size())); },
     Ktx2ErrorCode::badDescriptor},
    {"DescriptorTotalSizeDisagrees", "uastc-linear-rgb",
     [](Bytes& b) { putU32(b, getU32(b, kDfdOffset), getU32(b, kDfdLength) + 4); }, Ktx2ErrorCode::badDescriptor},
    {"DescriptorBlockTooLarge", "etc1s-linear-rgba",
     [](Bytes& b) { b.at(getU32(b, kDfdOffset) + 10) = 0xE8; b.at(getU32(b, kDfdOffset) + 11) = 0x03; },
     Ktx2ErrorCode::badDescriptor},
    {"DescriptorTooShort", "uastc-linear-rgb", [](Bytes& b) { putU32(b, kDfdLength, 12); }, Ktx2ErrorCode::badDescriptor},
    {"DescriptorChannelUnknown", "etc1s-linear-rgba", [](Bytes& b) { b.at(getU32(b, kDfdOffset) + 4 + 24 + 3) = 9; },
     Ktx2ErrorCode::badDescriptor},
    {"UastcBlockNot4x4", "uastc-linear-rgb", [](Bytes& b) { b.at(getU32(b, kDfdOffset) + 16) = 5; },
     Ktx2ErrorCode::badDescriptor},
    {"ColourModelNotBasis", "uastc-linear-rgb", [](Bytes& b) { b.at(getU32(b, kDfdOffset) + 12) = 1; },
     Ktx2ErrorCode::unsupported},
    {"Etc1sWithoutBasisLz", "etc1s-linear-rgba", [](Bytes& b) { putU32(b, kScheme, 0); }, Ktx2ErrorCode::badDescriptor},
    {"ZlibSupercompression", "uastc-linear-rgb", [](Bytes& b) { putU32(b, kScheme, 3); }, Ktx2ErrorCode::unsupported},
    {"CorruptZstdFrame", "uastc-zstd-linear-rgba",
     [](Bytes& b) { for (int i = 0; i < 4; ++i) b.at(getU64(b, kLevel0) + i) ^= 0x5A; }, Ktx2ErrorCode::badSupercompression},
    {"ZstdFrameCutShort", "uastc-zstd-linear-rgba", [](Bytes& b) { putU64(b, kLevel0 + 8, getU64(b, kLevel0 + 8) - 10); },
     Ktx2ErrorCode::badSupercompression},
    {"ZstdDeclaredSizeWrong", "uastc-zstd-linear-rgba",
     [](Bytes& b) { putU64(b, kLevel0 + 16, getU64(b, kLevel0 + 16) + 16); }, Ktx2ErrorCode::badLevelIndex},
    {"BasisGlobalDataOutsideTheFile", "etc1s-linear-rgba", [](Bytes& b) { putU64(b, kSgdOffset, b.size()); },
     Ktx2ErrorCode::badLevelIndex},
    {"BasisGlobalDataSizeDisagrees", "etc1s-linear-rgba", [](Bytes& b) { putU64(b, kSgdLength, getU64(b, kSgdLength) - 1); },
     Ktx2ErrorCode::badLevelIndex},
    {"CorruptBasisCodebook", "etc1s-linear-rgba",
     [](Bytes& b) { for (int i = 0; i < 8; ++i) b.at(getU64(b, kSgdOffset) + kImageDesc0 + 20 + i) = 0xFF; },
     Ktx2ErrorCode::corruptBasisData},
    {"BasisSliceShorterThanItsBlocks", "etc1s-srgb-rgb-mips",
     [](Bytes& b) { putU32(b, getU64(b, kSgdOffset) + kImageDesc0 + 8, 1); }, Ktx2ErrorCode::corruptBasisData},
    {"BasisSliceOutsideItsLevel", "etc1s-linear-rgba",
     [](Bytes& b) { putU32(b, getU64(b, kSgdOffset) + kImageDesc0 + 4, 1u << 30); }, Ktx2ErrorCode::badLevelIndex},
    {"BasisAlphaSliceMissing", "etc1s-linear-rgba",
     [](Bytes& b) { putU32(b, getU64(b, kSgdOffset) + kImageDesc0 + 16, 0); }, Ktx2ErrorCode::badLevelIndex},
    {"BasisVideoFrame", "etc1s-linear-rgba", [](Bytes& b) { putU32(b, getU64(b, kSgdOffset) + kImageDesc0, 2); },
     Ktx2ErrorCode::unsupported},
    {"NotABasisFormat", "uastc-linear-rgb", [](Bytes& b) { putU32(b, kVkFormat, 37); }, Ktx2ErrorCode::unsupported},
    {"ZeroWidth", "uastc-linear-rgb", [](Bytes& b) { putU32(b, kWidth, 0); }, Ktx2ErrorCode::unsupported},
    {"HugeWidth", "uastc-linear-rgb", [](Bytes& b) { putU32(b, kWidth, 1u << 20); }, Ktx2ErrorCode::unsupported},
    {"VolumeTexture", "uastc-linear-rgb", [](Bytes& b) { putU32(b, kDepth, 4); }, Ktx2ErrorCode::unsupported},
    {"CubeMap", "uastc-linear-rgb", [](Bytes& b) { putU32(b, kFaces, 6); }, Ktx2ErrorCode::unsupported},
    {"NoFaces", "uastc-linear-rgb", [](Bytes& b) { putU32(b, kFaces, 0); }, Ktx2ErrorCode::badHeader},
};

// Parameterised over kCases; each instance gets one DamageCase.
class Ktx2DamagedFileTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Ktx2DamagedFileTest, FailsWithAClearError) {
    const DamageCase& damageCase = GetParam();
    Bytes bytes = test::readBytes(test::ktx2FixtureDir() / (std::string(damageCase.fixture) + ".ktx2"));
    // The undamaged file must decode first, so a failure after damage is due to the damage and not
    // a broken fixture.
    ASSERT_TRUE(decodeKtx2ToImages(bytes).has_value()) << "the undamaged fixture must decode";
    damageCase.damage(bytes);
    auto result = decodeKtx2ToImages(bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().domain, "KTX2");
    // The code is compared as int because the error holds the enum's numeric value; the message is
    // printed on mismatch.
    EXPECT_EQ(result.error().code, static_cast<int>(damageCase.expected)) << result.error().message;
    // rfind at position 0 is a starts-with test for the 6-character prefix.
    EXPECT_EQ(result.error().message.rfind("KTX2: ", 0), 0u) << result.error().message;
    // More than 12 characters means text beyond the prefix.
    EXPECT_GT(result.error().message.size(), 12u);
}

// gtest names each instance after DamageCase::name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Ktx2DamagedFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every single-byte change and every truncation of a small file either decodes or fails
// with a KTX2 error; the sanitizer builds turn any out-of-bounds access into a failure.
void sweep(const char* fixture) {
    const Bytes good = test::readBytes(test::ktx2FixtureDir() / (std::string(fixture) + ".ktx2"));
    // An empty read would leave nothing to mutate, so it is refused first.
    ASSERT_FALSE(good.empty());
    std::size_t failures = 0;
    // A failure must stay in the KTX2 domain; a success must still yield at least one level.
    const auto check = [&](const Bytes& bytes) {
        auto result = decodeKtx2ToImages(bytes);
        if (!result) {
            ++failures;
            EXPECT_EQ(result.error().domain, "KTX2");
        } else {
            EXPECT_FALSE(result->levels.empty());
        }
    };
    for (std::size_t at = 0; at < good.size(); ++at) {
        // Three replacements per byte: the complement and the byte plus one never equal the
        // original (255 + 1 wraps to 0), and zero is skipped where the byte already is zero, so
        // each byte gets two or three mutated copies.
        for (const std::uint8_t value : {std::uint8_t(good[at] ^ 0xFF), std::uint8_t(good[at] + 1), std::uint8_t{0}}) {
            if (value == good[at]) continue;
            Bytes bytes = good;
            bytes[at] = value;
            check(bytes);
        }
    }
    // Prefixes of 0, 7, 14 and so on; the full file is never included because size stays below
    // good.size().
    for (std::size_t size = 0; size < good.size(); size += 7) check(Bytes(good.begin(), good.begin() + size));
    // For example, a 1000-byte fixture must give more than 250 failures among its mutations and
    // 143 prefixes.
    EXPECT_GT(failures, good.size() / 4);  // the header and index alone reject that many
}

// The two fixtures are swept separately so a failure names its file.
TEST(Ktx2HostileInputTest, Etc1sMutationsNeverCrash) { sweep("etc1s-srgb-rgba-mips"); }
TEST(Ktx2HostileInputTest, UastcZstdMutationsNeverCrash) { sweep("uastc-zstd-linear-rgba"); }

}  // namespace
}  // namespace orvalis
