/*
 * Tests halveLevel, which reduces an RGBA8 image to the next mipmap level by averaging 2 × 2
 * blocks. Its last flag makes the colour channels average in linear light while alpha still
 * averages as plain bytes.
 */
#include <gtest/gtest.h>

#include "platform/render/internal/MipmapBuilder.h"

namespace orvalis::render {
namespace {

TEST(MipmapBuilder, AveragesTwoByTwoBlocks) {
    // Black transparent and white opaque pixels lie on a diagonal, so every channel averages 0 and
    // 255, giving 127.5, which rounds to 128 in the byte case.
    const std::uint8_t pixels[] = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
    const MipLevel data = halveLevel(pixels, 2, 2, false);
    ASSERT_EQ(data.width, 1u);
    ASSERT_EQ(data.height, 1u);
    EXPECT_EQ(data.pixels[0], 128);
    EXPECT_EQ(data.pixels[3], 128);
    // Colour in linear light: half black, half white is 0.5 linear, 188 encoded; alpha stays linear.
    const MipLevel colour = halveLevel(pixels, 2, 2, true);
    EXPECT_NEAR(colour.pixels[0], 188, 1);
    EXPECT_EQ(colour.pixels[3], 128);
}

TEST(MipmapBuilder, OddAndThinSizesShrinkToAtLeastOnePixel) {
    struct Case {
        std::uint32_t w, h, expectedW, expectedH;
    };
    // Each side halves, rounding down but never below one pixel: 3 × 1 gives 1 × 1, 1 × 5 gives 1
    // × 2, 7 × 6 gives 3 × 3, and 1 × 1 stays 1 × 1.
    for (const Case c : {Case{3, 1, 1, 1}, Case{1, 5, 1, 2}, Case{7, 6, 3, 3}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        std::vector<std::uint8_t> pixels(c.w * c.h * 4, 200);
        const MipLevel level = halveLevel(pixels.data(), c.w, c.h, true);
        EXPECT_EQ(level.width, c.expectedW);
        EXPECT_EQ(level.height, c.expectedH);
        ASSERT_EQ(level.pixels.size(), std::size_t{c.expectedW} * c.expectedH * 4);
        for (std::uint8_t v : level.pixels) EXPECT_EQ(v, 200) << "a flat colour stays the same";
    }
}

}  // namespace
}  // namespace orvalis::render
