#include "platform/foundation/PngCodec.h"

#include <cstring>
#include <png.h>
#include <vector>

namespace orvalis {
namespace {

Error pngError(std::string message) { return Error{kPngErrorDomain, kPngFailed, std::move(message)}; }

}  // namespace

Result<RasterImage> decodePng(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return fail(pngError(std::string("Unable to read the PNG image: ") + image.message));
    if (static_cast<std::uint64_t>(image.width) * image.height > maxPixels || image.width == 0 || image.height == 0) {
        png_image_free(&image);
        return fail(pngError("The PNG image is too large (" + std::to_string(image.width) + " x " +
                             std::to_string(image.height) + ")."));
    }
    image.format = PNG_FORMAT_RGBA;
    RasterImage out = RasterImage::unfilled(image.width, image.height);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), static_cast<png_int_32>(out.rowBytes()), nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return fail(pngError("Unable to decode the PNG image: " + message));
    }
    return out;
}

Result<Bytes> encodePng(const RasterImage& raster) {
    if (raster.empty() || raster.pixels.size() < raster.rowBytes() * raster.height)
        return fail(pngError("Unable to encode an empty image."));
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = raster.width;
    image.height = raster.height;
    image.format = PNG_FORMAT_RGBA;
    // No row filter and zlib level 3: about a fifth of the default's work for files some
    // 10 % larger, the same pixels. The pictures written are thumbnails, small and read back by
    // programs, where the encoding was most of the time spent after drawing.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // One pass into a buffer of the largest size the encoder can produce (compressing twice,
    // once to learn the size, doubled the cost of every encode).
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, raster.pixels.data(),
                                   static_cast<png_int_32>(raster.rowBytes()), nullptr))
        return fail(pngError(std::string("Unable to encode the PNG image: ") + image.message));
    out.resize(size);
    return out;
}

Status writePngFile(const std::string& path, const RasterImage& image) {
    auto bytes = encodePng(image);
    if (!bytes) return fail(bytes.error());
    return writeFileAtomically(path, *bytes, 0644);
}

}  // namespace orvalis
