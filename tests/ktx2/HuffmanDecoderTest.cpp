/*
 * Checks that HuffmanDecoder builds canonical codes from code lengths and decodes symbols from a
 * BitReader that takes each byte's bits from the lowest upward, and that bad length tables,
 * unassigned bit patterns and reads past the end are reported.
 */
#include <array>

#include <gtest/gtest.h>

#include "platform/gltf/ktx2/internal/HuffmanDecoder.h"

namespace orvalis::ktx2detail {
namespace {

TEST(HuffmanDecoderTest, DecodesCanonicalCodesSentFirstBitFirst) {
    // Lengths 2, 1, 3, 3 give the canonical codes B=0, A=10, C=110, D=111 (RFC 1951).
    const std::array<std::uint8_t, 4> lengths = {2, 1, 3, 3};
    HuffmanDecoder decoder;
    ASSERT_TRUE(decoder.build(lengths));
    // Stream B A D C: bits 0, 1 0, 1 1 1, 1 1 0, packed from each byte's bit 0.
    const std::uint8_t stream[] = {0b11111010, 0b00000000};
    BitReader reader(stream);
    EXPECT_EQ(decoder.decode(reader), 1);
    EXPECT_EQ(decoder.decode(reader), 0);
    EXPECT_EQ(decoder.decode(reader), 3);
    // C's last bit, 0, is bit 0 of the second byte, so this code crosses a byte boundary.
    EXPECT_EQ(decoder.decode(reader), 2);
    EXPECT_FALSE(reader.overrun());
}

TEST(HuffmanDecoderTest, RefusesOversubscribedAndOverlongCodes) {
    HuffmanDecoder decoder;
    const std::array<std::uint8_t, 3> tooMany = {1, 1, 1};
    // Three 1-bit codes need 1.5 times the code space.
    EXPECT_FALSE(decoder.build(tooMany));
    const std::array<std::uint8_t, 2> tooLong = {17, 1};
    // The lengths fit the code space (1/2 + 1/2^17 < 1), so the refusal comes from the length of
    // 17 alone.
    EXPECT_FALSE(decoder.build(tooLong));
}

TEST(HuffmanDecoderTest, UnassignedBitsOfAnIncompleteCodeFail) {
    const std::array<std::uint8_t, 2> lengths = {1, 0};  // only code 0 exists
    HuffmanDecoder decoder;
    ASSERT_TRUE(decoder.build(lengths));
    const std::uint8_t stream[] = {0b10};
    BitReader reader(stream);
    EXPECT_EQ(decoder.decode(reader), 0);
    // Bit 1 is 1, and no code starts with 1.
    EXPECT_EQ(decoder.decode(reader), -1);
}

TEST(HuffmanDecoderTest, ReadingPastTheEndIsReported) {
    const std::uint8_t stream[] = {0xAB};
    BitReader reader(stream);
    EXPECT_EQ(reader.read(8), 0xABu);
    EXPECT_FALSE(reader.overrun());
    EXPECT_EQ(reader.read(4), 0u);
    EXPECT_TRUE(reader.overrun());
}

}  // namespace
}  // namespace orvalis::ktx2detail
