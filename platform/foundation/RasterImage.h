#pragma once
// An 8-bit RGBA picture in memory: rows from top to bottom, tightly packed, straight
// (not premultiplied) alpha. Plain value; thread-safe.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvalis {

struct RasterImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    RasterImage() = default;
    RasterImage(std::uint32_t w, std::uint32_t h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}

    bool empty() const { return width == 0 || height == 0; }
    std::size_t rowBytes() const { return static_cast<std::size_t>(width) * 4; }
    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return pixels.data() + y * rowBytes() + x * 4; }
    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + y * rowBytes() + x * 4;
    }
};

}  // namespace orvalis
