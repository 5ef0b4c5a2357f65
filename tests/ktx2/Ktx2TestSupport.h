#pragma once
// Helpers of the KTX2 tests: fixture loading and picture comparison.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/RasterImage.h"

namespace orvalis::test {

// The bytes of a file; fails the current test (and returns empty) when it cannot be read.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
// A PNG file as RGBA8, read through libpng.
RasterImage readPng(const std::filesystem::path& path);
std::filesystem::path ktx2FixtureDir();

struct ImageDifference {
    int maxChannel[4] = {0, 0, 0, 0};  // largest absolute difference per channel
    double meanAbsolute = 0;           // over all channels
    double psnr = 0;                   // dB over all channels; infinity when identical
};
ImageDifference compareImages(const RasterImage& actual, const RasterImage& expected);

}  // namespace orvalis::test
