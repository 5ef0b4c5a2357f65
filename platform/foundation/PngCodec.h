#pragma once
// PNG reading and writing through libpng, to and from 8-bit RGBA rasters.
// Thread-safe (no shared state).

#include <cstdint>
#include <span>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RasterImage.h"

namespace orvalis {

// The error domain of PNG reading and writing.
inline constexpr const char* kPngErrorDomain = "PNG";

// Codes of kPngErrorDomain.
enum PngErrorCode : int {
    kPngFailed = 1,  // the picture could not be read or written (damaged, too large or empty)
};

// Any PNG (palette, grey, 16-bit, interlaced, with or without alpha) becomes RGBA8.
// Fails with domain "PNG" on damaged data; refuses pictures above `maxPixels`.
[[nodiscard]] Result<RasterImage> decodePng(std::span<const std::uint8_t> bytes,
                                            std::uint64_t maxPixels = 1ull << 28);
[[nodiscard]] Result<Bytes> encodePng(const RasterImage& image);
[[nodiscard]] Status writePngFile(const std::string& path, const RasterImage& image);

}  // namespace orvalis
