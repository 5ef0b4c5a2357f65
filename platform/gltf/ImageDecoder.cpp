#include "platform/gltf/ImageDecoder.h"

#include <turbojpeg.h>
#include <webp/decode.h>

#include <memory>
#include <utility>

#include "platform/foundation/PngCodec.h"
#include "platform/gltf/LoaderSteps.h"
#include "platform/gltf/ktx2/Ktx2Texture.h"

namespace orvalis::gltf {
namespace {

enum ImageErrorCode : int {
    kUnknownFormat = 1,
    kDamaged = 2,
    kTooLarge = 3,
};

Error imageError(int code, std::string message) { return Error{kImageErrorDomain, code, std::move(message)}; }

bool sizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
           width * height <= kMaxImagePixels;
}

Error tooLarge(const char* kind, std::uint64_t width, std::uint64_t height) {
    return imageError(kTooLarge, std::string("The ") + kind + " image is too large or empty (" + std::to_string(width) +
                                     " x " + std::to_string(height) + ").");
}

Result<RasterImage> decodeJpeg(std::span<const std::uint8_t> bytes) {
    struct HandleCloser {
        void operator()(void* handle) const { tjDestroy(handle); }
    };
    std::unique_ptr<void, HandleCloser> handle(tjInitDecompress());
    if (!handle) return fail(imageError(kDamaged, "Unable to start the JPEG decoder."));
    // TurboJPEG takes a non-const pointer in its 2.x API but does not write through it.
    auto* data = const_cast<unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return fail(imageError(kDamaged, std::string("Unable to read the JPEG image: ") + tjGetErrorStr2(handle.get())));
    if (width <= 0 || height <= 0 || !sizeAllowed(width, height)) return fail(tooLarge("JPEG", width, height));
    RasterImage image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (tjDecompress2(handle.get(), data, size, image.pixels.data(), width, static_cast<int>(image.rowBytes()), height,
                      TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
        // A warning (a slightly damaged but readable stream) still leaves a full picture.
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING)
            return fail(imageError(kDamaged, std::string("Unable to decode the JPEG image: ") + tjGetErrorStr2(handle.get())));
    }
    return image;
}

Result<RasterImage> decodeWebp(std::span<const std::uint8_t> bytes) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height))
        return fail(imageError(kDamaged, "Unable to read the WebP image."));
    if (width <= 0 || height <= 0 || !sizeAllowed(width, height)) return fail(tooLarge("WebP", width, height));
    RasterImage image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(),
                            static_cast<int>(image.rowBytes())))
        return fail(imageError(kDamaged, "Unable to decode the WebP image."));
    return image;
}

Result<RasterImage> decodeKtx2(std::span<const std::uint8_t> bytes) {
    // The reader refuses sides above its own limit before it allocates anything.
    auto texture = Ktx2Texture::createFromMemory(bytes);
    if (!texture) return fail(texture.error());
    if (!sizeAllowed(texture->baseWidth(), texture->baseHeight()))
        return fail(tooLarge("KTX2", texture->baseWidth(), texture->baseHeight()));
    if (texture->needsTranscoding()) {
        if (auto status = texture->transcodeBasis(Ktx2TranscodeFormat::rgba8); !status) return fail(status.error());
    }
    auto levels = texture->levelImages();
    if (!levels) return fail(levels.error());
    if (levels->empty()) return fail(imageError(kDamaged, "The KTX2 image has no levels."));
    return std::move(levels->front());
}

}  // namespace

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
    return fail(imageError(kUnknownFormat, mimeType.empty() ? std::string("The image's format is not recognised.")
                                                            : "The image type " + std::string(mimeType) +
                                                                  " is not supported."));
}

}  // namespace orvalis::gltf
