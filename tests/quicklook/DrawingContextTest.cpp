#include "platform/quicklook/DrawingContext.h"

#include <gtest/gtest.h>

namespace orvalis::quicklook {
namespace {

RasterImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    RasterImage image(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = image.pixel(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    return image;
}

TEST(DrawingContextTest, BottomLeftOriginKeepsPicturesUpright) {
    // A 1 x 2 picture: red on top, blue below.
    RasterImage image(1, 2);
    image.pixel(0, 0)[0] = 255, image.pixel(0, 0)[3] = 255;
    image.pixel(0, 1)[2] = 255, image.pixel(0, 1)[3] = 255;
    DrawingContext context(4, 4);
    // The lower half of the context (y from 0 to 2 with y up) holds the picture.
    context.drawImage(image, Rect{0, 0, 4, 2});
    const auto& raster = context.raster();
    EXPECT_EQ(raster.pixel(1, 0)[3], 0);    // the upper half stays transparent
    EXPECT_EQ(raster.pixel(1, 2)[0], 255);  // top of the drawn picture is red
    EXPECT_EQ(raster.pixel(1, 3)[2], 255);  // bottom is blue
}

TEST(DrawingContextTest, ScalingDownAveragesAndScalingUpFillsTheRect) {
    // A checkerboard of black and white averages to mid grey.
    RasterImage board(8, 8);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            auto* p = board.pixel(x, y);
            const std::uint8_t v = ((x + y) % 2) ? 255 : 0;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    DrawingContext small(2, 2);
    small.drawImage(board, Rect{0, 0, 2, 2});
    EXPECT_NEAR(small.raster().pixel(0, 0)[0], 128, 1);

    DrawingContext large(16, 16);
    large.drawImage(solid(2, 2, 10, 200, 30), Rect{0, 0, 16, 16});
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) ASSERT_EQ(large.raster().pixel(x, y)[1], 200);
}

TEST(DrawingContextTest, CompositesOverAndCoversFractionalEdgesPartially) {
    DrawingContext context(4, 1);
    context.drawImage(solid(1, 1, 0, 0, 255), Rect{0, 0, 4, 1});
    context.drawImage(solid(1, 1, 255, 0, 0, 128), Rect{0, 0, 2, 1});
    const auto& r = context.raster();
    EXPECT_NEAR(r.pixel(0, 0)[0], 128, 2);
    EXPECT_NEAR(r.pixel(0, 0)[2], 127, 2);
    EXPECT_EQ(r.pixel(0, 0)[3], 255);
    EXPECT_EQ(r.pixel(3, 0)[2], 255);

    DrawingContext edge(3, 1);
    edge.drawImage(solid(1, 1, 0, 255, 0), Rect{0.5, 0, 2, 1});
    EXPECT_NEAR(edge.raster().pixel(0, 0)[3], 128, 1);
    EXPECT_EQ(edge.raster().pixel(1, 0)[3], 255);
    EXPECT_NEAR(edge.raster().pixel(2, 0)[3], 128, 1);
}

TEST(DrawingContextTest, PixelForPixelDrawsKeepTheSourcePixelsAndStillCompositeOver) {
    // Colours that a premultiply and back would blur, one pixel with colour but no cover
    // and one barely covered.
    RasterImage image(3, 2);
    const std::uint8_t pixels[6][4] = {{200, 17, 3, 1},    {9, 9, 9, 0},   {255, 254, 1, 255},
                                       {12, 130, 250, 77}, {1, 2, 3, 254}, {90, 91, 92, 128}};
    for (std::uint32_t i = 0; i < 6; ++i)
        for (int c = 0; c < 4; ++c) image.pixel(i % 3, i / 3)[c] = pixels[i][c];

    // Half off the left edge: context column x shows picture column x + 1, rows unchanged.
    DrawingContext context(4, 3);
    context.drawImage(image, Rect{-1, 1, 3, 2});
    const auto& raster = context.raster();
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::uint8_t* source = (x < 2 && y < 2) ? image.pixel(x + 1, y) : nullptr;
                const int expected = source && source[3] > 0 ? source[c] : 0;
                ASSERT_EQ(raster.pixel(x, y)[c], expected) << "pixel " << x << "," << y << " channel " << c;
            }

    // Over what is already drawn, the picture is composited, not copied.
    DrawingContext over(1, 1);
    over.drawImage(solid(1, 1, 0, 0, 255), Rect{0, 0, 1, 1});
    over.drawImage(solid(1, 1, 255, 0, 0, 128), Rect{0, 0, 1, 1});
    EXPECT_NEAR(over.raster().pixel(0, 0)[0], 128, 2);
    EXPECT_NEAR(over.raster().pixel(0, 0)[2], 127, 2);
    EXPECT_EQ(over.raster().pixel(0, 0)[3], 255);
}

TEST(DrawingContextTest, IgnoresEmptyOrDegenerateDraws) {
    DrawingContext context(2, 2);
    context.drawImage(RasterImage(), Rect{0, 0, 2, 2});
    context.drawImage(solid(1, 1, 255, 255, 255), Rect{0, 0, 0, 2});
    context.drawImage(solid(1, 1, 255, 255, 255), Rect{0, 0, -1, 2});
    for (auto byte : context.raster().pixels) EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace orvalis::quicklook
