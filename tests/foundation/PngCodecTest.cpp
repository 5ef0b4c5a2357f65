/*
 * Checks that encodePng and decodePng round-trip RGBA pixels exactly across several sizes and
 * contents. It also checks that decodePng refuses empty, foreign and truncated bytes with an error
 * in the PNG domain, and refuses an image over a given pixel limit. Separately, encodePng gives no
 * result for a default-constructed image.
 */
#include "platform/foundation/PngCodec.h"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(PngCodecTest, RoundTripsRgbaPixels) {
    // Encoding is lossless whatever the content: runs the compressor keeps, noise it cannot,
    // transparent pixels whose colour must survive, and rows of one pixel.
    const struct {
        const char* name;
        std::uint32_t width, height;
        // Writes the four RGBA bytes of the pixel at (x, y) into p.
        void (*fill)(std::uint32_t x, std::uint32_t y, std::uint8_t* p);
    } cases[] = {
        {"small", 3, 2,
         [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
             p[0] = static_cast<std::uint8_t>(x * 80);
             p[1] = static_cast<std::uint8_t>(y * 200);
             p[2] = 7;
             // The middle column has alpha 0 but keeps its colour bytes, which the comparison
             // below still demands.
             p[3] = static_cast<std::uint8_t>(x == 1 ? 0 : 255);
         }},
        {"thumbnail of noise with transparent colours", 256, 256,
         [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
             // Mixes both coordinates so that neighbouring pixels share little, which gives bytes
             // that compress poorly.
             std::uint32_t h = (x * 73856093u) ^ (y * 19349663u);
             h ^= h >> 13;
             h *= 0x5bd1e995u;
             for (int c = 0; c < 4; ++c) p[c] = static_cast<std::uint8_t>(h >> (8 * c));
             // Low alphas drop to 0, leaving many transparent pixels with arbitrary colour.
             if (p[3] < 64) p[3] = 0;
         }},
        {"gradient over a clear ground", 256, 256,
         [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
             const int dx = static_cast<int>(x) - 128, dy = static_cast<int>(y) - 128;
             // Pixels outside a circle of radius 90 about (128, 128) are transparent yet keep the
             // gradient's colour.
             const bool inside = dx * dx + dy * dy < 90 * 90;
             p[0] = static_cast<std::uint8_t>(x);
             p[1] = static_cast<std::uint8_t>(y);
             p[2] = static_cast<std::uint8_t>(x ^ y);
             p[3] = inside ? 255 : 0;
         }},
        {"one column", 1, 300,
         [](std::uint32_t, std::uint32_t y, std::uint8_t* p) {
             // The cast wraps modulo 256. For example, y = 100 and c = 3 give 400, which is stored
             // as 144.
             for (int c = 0; c < 4; ++c) p[c] = static_cast<std::uint8_t>(y * (c + 1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image(c.width, c.height);
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width; ++x) c.fill(x, y, image.pixel(x, y));
        const auto encoded = encodePng(image);
        ASSERT_TRUE(encoded);
        const auto decoded = decodePng(*encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        // Compares the whole pixel buffers, so colour under zero alpha must match too.
        EXPECT_TRUE(decoded->pixels == image.pixels);
    }
}

TEST(PngCodecTest, DamagedDataFailsWithAnError) {
    RasterImage image(8, 8);
    // An 8x8 image left at its initial pixels; only its encoding, halved below, matters here.
    auto encoded = *encodePng(image);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"truncated", Bytes(encoded.begin(), encoded.begin() + static_cast<long>(encoded.size() / 2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodePng(c.bytes);
        ASSERT_FALSE(decoded);
        // Each cause fails in the same PNG domain.
        EXPECT_EQ(decoded.error().domain, "PNG");
    }
    // The second argument limits the pixel count, and 8 × 8 = 64 exceeds 63.
    EXPECT_FALSE(decodePng(encoded, 63));  // above the pixel limit
    // A default-constructed image gives no encoding.
    EXPECT_FALSE(encodePng(RasterImage()));
}

}  // namespace
}  // namespace orvalis
