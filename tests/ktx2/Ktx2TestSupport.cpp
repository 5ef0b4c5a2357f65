/*
 * Helpers for the KTX2 tests that read files and compare pictures. A read or decode failure is
 * recorded as a non-fatal gtest failure and yields an empty value, so a missing fixture fails the
 * current test without aborting it; readPng builds on readBytes. compareImages walks two RGBA8
 * images byte by byte and reports the largest difference per channel, the mean absolute difference
 * and the PSNR.
 */
#include "Ktx2TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "platform/foundation/Files.h"
#include "platform/foundation/PngCodec.h"
#include "support/TestSupport.h"

namespace orvalis::test {

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    auto bytes = readFile(path.string());
    EXPECT_TRUE(bytes.has_value()) << path << ": " << (bytes ? "" : bytes.error().message);
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

RasterImage readPng(const std::filesystem::path& path) {
    const auto bytes = readBytes(path);
    auto image = decodePng(bytes);
    EXPECT_TRUE(image.has_value()) << path << ": " << (image ? "" : image.error().message);
    return image ? std::move(*image) : RasterImage{};
}

std::filesystem::path ktx2FixtureDir() { return testDataDir() / "ktx2"; }

ImageDifference compareImages(const RasterImage& actual, const RasterImage& expected) {
    ImageDifference result;
    // Different sizes or an empty image record a failure and return all zeros, psnr included, so a
    // PSNR threshold also fails; the empty check also keeps count from being zero below.
    if (actual.width != expected.width || actual.height != expected.height || actual.pixels.empty()) {
        ADD_FAILURE() << "sizes differ: " << actual.width << "x" << actual.height << " vs " << expected.width << "x"
                      << expected.height;
        return result;
    }
    double squared = 0, absolute = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        const int d = std::abs(int{actual.pixels[i]} - int{expected.pixels[i]});
        // i % 4 is the channel of an interleaved RGBA byte.
        result.maxChannel[i % 4] = std::max(result.maxChannel[i % 4], d);
        squared += double(d) * d;
        absolute += d;
    }
    const double count = double(actual.pixels.size());
    result.meanAbsolute = absolute / count;
    // PSNR is 10 log10(255² / mean squared error): every byte off by 1 gives an error of 1 and
    // about 48.1 dB.
    result.psnr = squared == 0 ? std::numeric_limits<double>::infinity()
                               : 10 * std::log10(255.0 * 255.0 / (squared / count));
    return result;
}

}  // namespace orvalis::test
