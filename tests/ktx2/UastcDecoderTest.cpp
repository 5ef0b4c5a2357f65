/*
 * Unit tests of UastcDecoder on hand-built 16-byte blocks. putBits writes the mode and field bits
 * into a zeroed block, decodeBlock turns it into 16 RGBA texels (64 bytes) and reports success,
 * and the tests check texels and that flag. Invalid blocks must return false and still fill the
 * output with the error colour. A table-driven test checks trit and quint endpoint unquantization
 * against fixed expected values.
 */
#include <array>

#include <gtest/gtest.h>

#include "platform/gltf/ktx2/internal/UastcDecoder.h"

namespace orvalis::ktx2detail {
namespace {

// Writes `count` bits of `value` at bit `offset` of a 16-byte block, LSB first.
void putBits(std::array<std::uint8_t, 16>& block, unsigned offset, unsigned count, std::uint32_t value) {
    // Bit i of value goes to byte offset / 8, bit offset % 8; only ones are ORed in, so the block
    // must start zeroed. Offset 5 with count 8 puts the low 3 bits in bits 5 to 7 of byte 0 and
    // the rest in bits 0 to 4 of byte 1.
    for (unsigned i = 0; i < count; ++i, ++offset)
        if ((value >> i) & 1) block[offset / 8] |= static_cast<std::uint8_t>(1u << (offset % 8));
}

TEST(UastcDecoderTest, SolidColourBlockFillsAllTexels) {
    std::array<std::uint8_t, 16> block{};
    putBits(block, 0, 5, 0x17);  // mode 8
    // Four 8-bit fields follow the 5 mode bits at bits 5, 13, 21 and 29; the test expects them
    // back as R, G, B and A of every texel.
    putBits(block, 5, 8, 12);
    putBits(block, 13, 8, 34);
    putBits(block, 21, 8, 56);
    putBits(block, 29, 8, 78);
    std::uint8_t pixels[64];
    ASSERT_TRUE(UastcDecoder::decodeBlock(block.data(), false, pixels));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixels[i * 4 + 0], 12);
        EXPECT_EQ(pixels[i * 4 + 1], 34);
        EXPECT_EQ(pixels[i * 4 + 2], 56);
        EXPECT_EQ(pixels[i * 4 + 3], 78);
    }
}

TEST(UastcDecoderTest, ReservedModeDecodesToTheErrorColour) {
    std::array<std::uint8_t, 16> block{};
    putBits(block, 0, 7, 0x45);  // mode 19, reserved
    std::uint8_t pixels[64];
    EXPECT_FALSE(UastcDecoder::decodeBlock(block.data(), false, pixels));
    // The error colour is checked on the first texel as 255, 0, 255 and on the last texel's alpha
    // as 255.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[63], 255);
}

TEST(UastcDecoderTest, PatternIndexBeyondTheTableIsAnErrorBlock) {
    std::array<std::uint8_t, 16> block{};
    putBits(block, 0, 5, 0x1D);  // mode 2: pattern after 5 + 2 + 2 + 6 + 5 bits
    putBits(block, 20, 5, 31);   // 30 patterns exist
    std::uint8_t pixels[64];
    EXPECT_FALSE(UastcDecoder::decodeBlock(block.data(), false, pixels));
    EXPECT_EQ(pixels[1], 0);
}

TEST(UastcDecoderTest, Mode18InterpolatesBetweenItsEndpoints) {
    // Mode 18: RGB, 5-bit endpoints, 5-bit weights (4 for the anchor texel 0).
    std::array<std::uint8_t, 16> block{};
    putBits(block, 0, 4, 0x09);
    unsigned at = 19;  // mode 4 + hints 15
    for (int channel = 0; channel < 3; ++channel) {
        putBits(block, at, 5, 0);  // low: 0
        putBits(block, at + 5, 5, 31);  // high: 255
        at += 10;
    }
    // Weight 0 gives the low endpoint, so texel 0 decodes to 0; 31 is the largest 5-bit weight, so
    // texels 1 to 15 take the high endpoint 255.
    putBits(block, at, 4, 0);  // texel 0: weight 0
    at += 4;
    for (int i = 1; i < 16; ++i, at += 5) putBits(block, at, 5, 31);  // weight 64
    std::uint8_t pixels[64];
    ASSERT_TRUE(UastcDecoder::decodeBlock(block.data(), false, pixels));
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[3], 255);  // opaque mode
    EXPECT_EQ(pixels[4], 255);
    EXPECT_EQ(pixels[4 * 15 + 2], 255);
}

// Values from the published unquantization tables (index = digit << bits | bits value).
TEST(UastcDecoderTest, EndpointUnquantizationMatchesTheTables) {
    struct Case {
        bool trit;
        unsigned digit, value, bits;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {true, 0, 2, 2, 69},    {true, 2, 3, 2, 139},   {true, 1, 0, 2, 23},   // 12 levels
        {true, 0, 2, 4, 16},    {true, 1, 15, 4, 136},  {true, 2, 9, 4, 179},  // 48 levels
        {true, 0, 2, 6, 4},     {true, 2, 63, 6, 129},  {true, 1, 17, 6, 222}, // 192 levels
        {false, 4, 2, 3, 58},   {false, 1, 2, 3, 39},   {false, 2, 7, 3, 145}, // 40 levels
        {false, 0, 2, 5, 8},    {false, 4, 31, 5, 129}, {false, 3, 8, 5, 36},  // 160 levels
    };
    // Each case gives the trit or quint digit, the value of the low bits and their count; the bit
    // count picks the table, as the level counts in the comments show.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.trit ? "trit " : "quint ") << c.digit << " value " << c.value << " bits "
                                        << c.bits);
        const auto actual = c.trit ? UastcDecoder::unquantizeTritEndpoint(c.digit, c.value, c.bits)
                                   : UastcDecoder::unquantizeQuintEndpoint(c.digit, c.value, c.bits);
        EXPECT_EQ(actual, c.expected);
    }
}

}  // namespace
}  // namespace orvalis::ktx2detail
