#pragma once
// The next smaller mipmap level of an RGBA8 picture, made on the CPU: Mesa's software
// rasteriser takes a tenth of a second or more to generate the levels of one 2048-pixel
// texture, while a box filter here takes a few milliseconds. sRGB colour is averaged in
// linear light; alpha and data textures are averaged as stored. Thread-safe (no shared state).

#include <cstdint>
#include <vector>

namespace orvalis::render {

struct MipLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // tightly packed RGBA8, width * height * 4 bytes
};

// How many levels a full mipmap chain of a width x height picture has (1 x 1 included).
constexpr int mipmapLevelCount(std::uint32_t width, std::uint32_t height) {
    int levels = 1;
    for (std::uint32_t side = width > height ? width : height; side > 1; side /= 2) ++levels;
    return levels;
}

// Halves each dimension (rounding down, at least 1) with a 2 x 2 box filter; an odd last
// row or column folds into its neighbour. `pixels` holds width * height * 4 bytes.
MipLevel halveLevel(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, bool sRGB);
// The same for rows [firstRow, firstRow + rowCount) of `out`, which is already sized as
// halveLevel makes it (width / 2 by height / 2, at least 1): a large level made in parts.
void halveRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, bool sRGB, MipLevel& out,
               std::uint32_t firstRow, std::uint32_t rowCount);

}  // namespace orvalis::render
