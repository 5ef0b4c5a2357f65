#include "platform/gltf/ImageDecoder.h"

#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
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

// The side of a picture shrunk by num/denom, as TurboJPEG computes it.
std::uint32_t scaledSide(std::uint32_t side, int num, int denom) {
    return static_cast<std::uint32_t>((std::uint64_t{side} * num + denom - 1) / denom);
}

// Charges the bytes of a width x height RGBA picture.
Status chargePicture(const DecodeLimits& limits, std::uint64_t width, std::uint64_t height, const char* kind) {
    return charge(limits, width * height * 4, std::string("a ") + kind + " image of " + std::to_string(width) + " x " +
                                                  std::to_string(height) + " pixels");
}

// Halves the picture (2 x 2 box filter, an odd last row or column kept alone) until its
// larger side is below twice `maximumSide`: the cheap way down for formats that cannot
// scale while decoding. The charge of the larger picture is given back.
RasterImage shrink(RasterImage image, std::uint32_t maximumSide, const DecodeLimits& limits) {
    while (maximumSide > 0 && std::max(image.width, image.height) / 2 >= maximumSide) {
        RasterImage half = RasterImage::unfilled((image.width + 1) / 2, (image.height + 1) / 2);
        for (std::uint32_t y = 0; y < half.height; ++y) {
            const std::uint32_t y0 = 2 * y, y1 = std::min(2 * y + 1, image.height - 1);
            for (std::uint32_t x = 0; x < half.width; ++x) {
                const std::uint32_t x0 = 2 * x, x1 = std::min(2 * x + 1, image.width - 1);
                const std::uint8_t* p[4] = {image.pixel(x0, y0), image.pixel(x1, y0), image.pixel(x0, y1), image.pixel(x1, y1)};
                std::uint8_t* out = half.pixel(x, y);
                for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
            }
        }
        if (limits.budget) limits.budget->release(std::uint64_t{image.width} * image.height * 4);
        image = std::move(half);
    }
    return image;
}

// The decoder library's own messages are not passed on: some quote bytes of the file.
Result<RasterImage> decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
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
    // The smallest of TurboJPEG's reductions (down to 1/8, in the DCT) that still keeps the
    // larger side at the limit or above.
    std::uint32_t outWidth = static_cast<std::uint32_t>(width), outHeight = static_cast<std::uint32_t>(height);
    if (limits.maximumImageSide > 0) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        const std::uint32_t side = std::max(outWidth, outHeight);
        for (int i = 0; factors && i < count; ++i) {
            const int num = factors[i].num, denom = factors[i].denom;
            if (num <= 0 || denom <= 0 || num > denom) continue;
            const std::uint32_t scaled = scaledSide(side, num, denom);
            if (scaled >= limits.maximumImageSide && scaled < std::max(outWidth, outHeight)) {
                outWidth = scaledSide(static_cast<std::uint32_t>(width), num, denom);
                outHeight = scaledSide(static_cast<std::uint32_t>(height), num, denom);
            }
        }
    }
    if (auto charged = chargePicture(limits, outWidth, outHeight, "JPEG"); !charged) return fail(charged.error());
    RasterImage image = RasterImage::unfilled(outWidth, outHeight);
    if (tjDecompress2(handle.get(), data, size, image.pixels.data(), static_cast<int>(outWidth),
                      static_cast<int>(image.rowBytes()), static_cast<int>(outHeight), TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
        // A warning (a slightly damaged but readable stream) still leaves a full picture.
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING)
            return fail(imageError(kImageDamaged, "Unable to decode the JPEG image."));
    }
    return image;
}

Result<RasterImage> decodeWebp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height))
        return fail(imageError(kImageDamaged, "Unable to read the WebP image."));
    if (width <= 0 || height <= 0 || !sizeAllowed(width, height)) return fail(tooLarge("WebP", width, height));
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return fail(imageError(kImageDamaged, "Unable to start the WebP decoder."));
    std::uint32_t outWidth = static_cast<std::uint32_t>(width), outHeight = static_cast<std::uint32_t>(height);
    const std::uint32_t side = std::max(outWidth, outHeight);
    if (limits.maximumImageSide > 0 && side > limits.maximumImageSide) {
        // libwebp resamples while it decodes, row by row: straight to the limit.
        outWidth = std::max<std::uint32_t>(1, scaledSide(outWidth, static_cast<int>(limits.maximumImageSide), static_cast<int>(side)));
        outHeight = std::max<std::uint32_t>(1, scaledSide(outHeight, static_cast<int>(limits.maximumImageSide), static_cast<int>(side)));
        config.options.use_scaling = 1;
        config.options.scaled_width = static_cast<int>(outWidth);
        config.options.scaled_height = static_cast<int>(outHeight);
    }
    if (auto charged = chargePicture(limits, outWidth, outHeight, "WebP"); !charged) return fail(charged.error());
    RasterImage image = RasterImage::unfilled(outWidth, outHeight);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(image.rowBytes());
    config.output.u.RGBA.size = image.pixels.size();
    const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return fail(imageError(kImageDamaged, "Unable to decode the WebP image."));
    return image;
}

Result<RasterImage> decodeKtx2(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    // The reader refuses sides above its own limit before it allocates anything.
    auto texture = Ktx2Texture::createFromMemory(bytes);
    if (!texture) return fail(texture.error());
    if (!sizeAllowed(texture->baseWidth(), texture->baseHeight()))
        return fail(tooLarge("KTX2", texture->baseWidth(), texture->baseHeight()));
    if (texture->levelCount() == 0) return fail(imageError(kImageDamaged, "The KTX2 image has no levels."));
    // One level alone, decoded straight into the picture: the renderer makes its own
    // mipmaps, so transcoding the file's other levels would be wasted work. The base level,
    // or the smallest level that the file holds whose larger side still reaches the limit.
    std::uint32_t level = 0;
    if (limits.maximumImageSide > 0) {
        while (level + 1 < texture->levelCount() &&
               std::max(texture->levelWidth(level + 1), texture->levelHeight(level + 1)) >= limits.maximumImageSide)
            ++level;
    }
    if (auto charged = chargePicture(limits, texture->levelWidth(level), texture->levelHeight(level), "KTX2"); !charged)
        return fail(charged.error());
    return texture->levelImage(level);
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

Result<RasterImage> decodeImage(std::span<const std::uint8_t> bytes, std::string_view mimeType,
                                const DecodeLimits& limits) {
    switch (imageFormat(bytes, mimeType)) {
    case ImageFormat::Png: {
        // libpng's simple reader makes the whole picture; it is shrunk right after.
        const auto size = imageDimensions(bytes, mimeType);
        if (size && sizeAllowed(size->width, size->height)) {
            if (auto charged = chargePicture(limits, size->width, size->height, "PNG"); !charged)
                return fail(charged.error());
        }
        auto image = decodePng(bytes, kMaxImagePixels);
        if (image && !sizeAllowed(image->width, image->height)) return fail(tooLarge("PNG", image->width, image->height));
        if (!image || !size || image->width != size->width || image->height != size->height) return image;
        return shrink(std::move(*image), limits.maximumImageSide, limits);
    }
    case ImageFormat::Jpeg:
        return decodeJpeg(bytes, limits);
    case ImageFormat::Webp:
        return decodeWebp(bytes, limits);
    case ImageFormat::Ktx2:
        return decodeKtx2(bytes, limits);
    case ImageFormat::Unknown:
        break;
    }
    return fail(imageError(kImageUnknownFormat, mimeType.empty() ? std::string("The image's format is not recognised.")
                                                            : "The image type " + std::string(mimeType) +
                                                                  " is not supported."));
}

}  // namespace orvalis::gltf
