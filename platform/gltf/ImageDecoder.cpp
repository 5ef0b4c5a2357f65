#include "platform/gltf/ImageDecoder.h"

#include <turbojpeg.h>
#include <webp/decode.h>

#include <cstring>
#include <memory>
#include <utility>

#include "platform/foundation/PngCodec.h"
#include "platform/gltf/internal/LoaderSteps.h"
#include "platform/gltf/ktx2/Ktx2Texture.h"

namespace orvalis::gltf {
namespace {

Error imageError(int code, std::string message) { return Error{kImageErrorDomain, code, std::move(message)}; }

bool sizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
           width * height <= kMaxImagePixels;
}

Error tooLarge(const char* kind, std::uint64_t width, std::uint64_t height) {
    return imageError(kImageTooLarge, std::string("The ") + kind + " image is too large or empty (" + std::to_string(width) +
                                     " x " + std::to_string(height) + ").");
}

// The decoder library's own messages are not passed on: some quote bytes of the file.
Result<RasterImage> decodeJpeg(std::span<const std::uint8_t> bytes) {
    struct HandleCloser {
        void operator()(void* handle) const { tjDestroy(handle); }
    };
    std::unique_ptr<void, HandleCloser> handle(tjInitDecompress());
    if (!handle) return fail(imageError(kImageDamaged, "Unable to start the JPEG decoder."));
    // TurboJPEG takes a non-const pointer in its 2.x API but does not write through it.
    auto* data = const_cast<unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return fail(imageError(kImageDamaged, "Unable to read the JPEG image."));
    if (width <= 0 || height <= 0 || !sizeAllowed(width, height)) return fail(tooLarge("JPEG", width, height));
    RasterImage image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (tjDecompress2(handle.get(), data, size, image.pixels.data(), width, static_cast<int>(image.rowBytes()), height,
                      TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
        // A warning (a slightly damaged but readable stream) still leaves a full picture.
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING)
            return fail(imageError(kImageDamaged, "Unable to decode the JPEG image."));
    }
    return image;
}

Result<RasterImage> decodeWebp(std::span<const std::uint8_t> bytes) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height))
        return fail(imageError(kImageDamaged, "Unable to read the WebP image."));
    if (width <= 0 || height <= 0 || !sizeAllowed(width, height)) return fail(tooLarge("WebP", width, height));
    RasterImage image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(),
                            static_cast<int>(image.rowBytes())))
        return fail(imageError(kImageDamaged, "Unable to decode the WebP image."));
    return image;
}

Result<RasterImage> decodeKtx2(std::span<const std::uint8_t> bytes) {
    // The reader refuses sides above its own limit before it allocates anything.
    auto texture = Ktx2Texture::createFromMemory(bytes);
    if (!texture) return fail(texture.error());
    if (!sizeAllowed(texture->baseWidth(), texture->baseHeight()))
        return fail(tooLarge("KTX2", texture->baseWidth(), texture->baseHeight()));
    if (texture->levelCount() == 0) return fail(imageError(kImageDamaged, "The KTX2 image has no levels."));
    // The base level alone, decoded straight into the picture: the renderer makes its own
    // mipmaps, so transcoding the file's other levels would be wasted work.
    return texture->levelImage(0);
}

std::uint32_t readBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t readLittleEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

}  // namespace

std::optional<ImageDimensions> imageDimensions(std::span<const std::uint8_t> bytes, std::string_view mimeType) {
    switch (imageFormat(bytes, mimeType)) {
    case ImageFormat::Png:
        // Signature (8), IHDR length and type (8), then width and height, big-endian.
        if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
        return ImageDimensions{readBigEndian32(bytes.data() + 16), readBigEndian32(bytes.data() + 20)};
    case ImageFormat::Jpeg: {
        tjhandle handle = tjInitDecompress();
        if (!handle) return std::nullopt;
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        const int rc = tjDecompressHeader3(handle, const_cast<unsigned char*>(bytes.data()),
                                           static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                                           &colorspace);
        tjDestroy(handle);
        if (rc != 0 || width <= 0 || height <= 0) return std::nullopt;
        return ImageDimensions{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    }
    case ImageFormat::Webp: {
        int width = 0, height = 0;
        if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0) return std::nullopt;
        return ImageDimensions{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    }
    case ImageFormat::Ktx2:
        // Identifier (12), vkFormat, typeSize, then pixelWidth and pixelHeight, little-endian.
        if (bytes.size() < 28) return std::nullopt;
        return ImageDimensions{readLittleEndian32(bytes.data() + 20), readLittleEndian32(bytes.data() + 24)};
    case ImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

ImageFormat imageFormat(std::span<const std::uint8_t> bytes, std::string_view mimeType) {
    std::string type = detail::sniffImageType(bytes.data(), bytes.size());
    if (type.empty()) type = std::string(mimeType);
    if (type == "image/png") return ImageFormat::Png;
    if (type == "image/jpeg") return ImageFormat::Jpeg;
    if (type == "image/webp") return ImageFormat::Webp;
    if (type == "image/ktx2") return ImageFormat::Ktx2;
    return ImageFormat::Unknown;
}

Result<RasterImage> decodeImage(std::span<const std::uint8_t> bytes, std::string_view mimeType) {
    switch (imageFormat(bytes, mimeType)) {
    case ImageFormat::Png: {
        auto image = decodePng(bytes, kMaxImagePixels);
        if (image && !sizeAllowed(image->width, image->height)) return fail(tooLarge("PNG", image->width, image->height));
        return image;
    }
    case ImageFormat::Jpeg:
        return decodeJpeg(bytes);
    case ImageFormat::Webp:
        return decodeWebp(bytes);
    case ImageFormat::Ktx2:
        return decodeKtx2(bytes);
    case ImageFormat::Unknown:
        break;
    }
    return fail(imageError(kImageUnknownFormat, mimeType.empty() ? std::string("The image's format is not recognised.")
                                                            : "The image type " + std::string(mimeType) +
                                                                  " is not supported."));
}

}  // namespace orvalis::gltf
