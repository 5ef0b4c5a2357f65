/*
 * Builds the next smaller mipmap level of an RGBA8 image by averaging each 2x2 block of source
 * pixels. For sRGB images the colour channels are averaged in linear light, through two lookup
 * tables built once on first use. Alpha, and every channel of a non-sRGB image, is averaged as
 * bytes. halveLevel sizes the output and fills every row, while halveRows fills a given range of
 * rows of a level that is already sized.
 */
#include "platform/render/internal/MipmapBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvalis::render {
namespace {

// sRGB byte -> linear in 1/65535 steps, and linear (12 bits) -> sRGB byte.
struct SrgbTables {
    std::array<std::uint16_t, 256> toLinear{};
    std::array<std::uint8_t, 4096> toSrgb{};
    SrgbTables() {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            toLinear[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(std::lround(l * 65535.0));
        }
        for (int i = 0; i < 4096; ++i) {
            const double l = i / 4095.0;
            const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
            toSrgb[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
        }
    }
};

const SrgbTables& tables() {
    static const SrgbTables instance;
    return instance;
}

}  // namespace

MipLevel halveLevel(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, bool sRGB) {
    MipLevel out;
    // Each side halves, rounding down, but never below 1. E.g. a 5x1 source gives 2x1, and its
    // last column is not read.
    out.width = std::max<std::uint32_t>(1, width / 2);
    out.height = std::max<std::uint32_t>(1, height / 2);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    halveRows(pixels, width, height, sRGB, out, 0, out.height);
    return out;
}

void halveRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, bool sRGB, MipLevel& out,
               std::uint32_t firstRow, std::uint32_t rowCount) {
    const SrgbTables& t = tables();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // The range is clamped to the output height, so an over-long rowCount stops at the last row.
    const std::uint32_t endRow = std::min(out.height, firstRow + rowCount);

    for (std::uint32_t y = firstRow; y < endRow; ++y) {
        // Source rows: 2y and 2y+1, clamped (a 1-pixel-high source uses its only row twice).
        const std::uint32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
        const std::uint8_t* row0 = pixels + y0 * rowBytes;
        const std::uint8_t* row1 = pixels + y1 * rowBytes;
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint32_t x0 = std::min(2 * x, width - 1) * 4, x1 = std::min(2 * x + 1, width - 1) * 4;
            for (int c = 0; c < 4; ++c) {
                const std::uint8_t a = row0[x0 + c], b = row0[x1 + c], d = row1[x0 + c], e = row1[x1 + c];
                if (sRGB && c < 3) {
                    // E.g. four bytes of 255 map to 65535 each. The mean 65535 times 4095, plus
                    // 32767 for rounding, divided by 65535 gives 4095, which encodes back to 255.
                    const std::uint32_t sum = t.toLinear[a] + t.toLinear[b] + t.toLinear[d] + t.toLinear[e];
                    // Mean in 0..65535, to 12 bits for the encoding table.
                    dst[x * 4 + c] = t.toSrgb[(sum / 4 * 4095 + 32767) / 65535];
                } else {
                    // Byte mean rounded to nearest: 10, 10, 11 and 11 give (42+2)/4 = 11.
                    dst[x * 4 + c] = static_cast<std::uint8_t>((a + b + d + e + 2) / 4);
                }
            }
        }
    }
}

}  // namespace orvalis::render
