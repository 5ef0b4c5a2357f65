#include "platform/foundation/PngCodec.h"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(PngCodecTest, RoundTripsRgbaPixels) {
    RasterImage image(3, 2);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            auto* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 80);
            p[1] = static_cast<std::uint8_t>(y * 200);
            p[2] = 7;
            p[3] = static_cast<std::uint8_t>(x == 1 ? 0 : 255);
        }
    const auto encoded = encodePng(image);
    ASSERT_TRUE(encoded);
    const auto decoded = decodePng(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3u);
    EXPECT_EQ(decoded->height, 2u);
    EXPECT_EQ(decoded->pixels, image.pixels);
}

TEST(PngCodecTest, DamagedDataFailsWithAnError) {
    RasterImage image(8, 8);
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
        EXPECT_EQ(decoded.error().domain, "PNG");
    }
    EXPECT_FALSE(decodePng(encoded, 63));  // above the pixel limit
    EXPECT_FALSE(encodePng(RasterImage()));
}

}  // namespace
}  // namespace orvalis
