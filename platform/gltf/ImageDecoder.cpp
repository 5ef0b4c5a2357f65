#include "platform/gltf/ImageDecoder.h"

#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

// Bytes of a load's budget that one decoding holds: charged before what they pay for is
// allocated, and given back when the object goes unless they were kept (the picture that
// the decoding made; a decoder's scratch, or a picture that failed, is given back).
class Held {
public:
    explicit Held(const DecodeLimits& limits) : limits_(limits) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { giveBack(bytes_); }

    [[nodiscard]] Status charge(std::uint64_t bytes, std::string_view what) {
        if (auto charged = gltf::charge(limits_, bytes, what); !charged) return charged;
        bytes_ += bytes;
        return {};
    }
    // What was charged for something that no longer exists.
    void giveBack(std::uint64_t bytes) {
        bytes = std::min(bytes, bytes_);
        if (limits_.budget) limits_.budget->release(bytes);
        bytes_ -= bytes;
    }
    void keep() { bytes_ = 0; }

private:
    const DecodeLimits& limits_;
    std::uint64_t bytes_ = 0;
};

std::uint64_t pictureBytes(std::uint64_t width, std::uint64_t height) { return width * height * 4; }

// Charges the bytes of a width x height RGBA picture.
Status chargePicture(Held& held, std::uint64_t width, std::uint64_t height, const char* kind) {
    return held.charge(pictureBytes(width, height), std::string("a ") + kind + " image of " + std::to_string(width) +
                                                       " x " + std::to_string(height) + " pixels");
}

// Halves the picture (2 x 2 box filter, an odd last row or column kept alone) until its
// larger side is below twice `maximumSide`: the cheap way down for formats that cannot
// scale while decoding. Each smaller picture is charged to `held` before it is made, and
// the charge of the larger one given back once it is gone.
Result<RasterImage> shrink(RasterImage image, std::uint32_t maximumSide, Held& held) {
    while (maximumSide > 0 && std::max(image.width, image.height) / 2 >= maximumSide) {
        const std::uint32_t width = (image.width + 1) / 2, height = (image.height + 1) / 2;
        if (auto charged = chargePicture(held, width, height, "shrunk"); !charged) return fail(charged.error());
        RasterImage half = RasterImage::unfilled(width, height);
        for (std::uint32_t y = 0; y < half.height; ++y) {
            const std::uint32_t y0 = 2 * y, y1 = std::min(2 * y + 1, image.height - 1);
            for (std::uint32_t x = 0; x < half.width; ++x) {
                const std::uint32_t x0 = 2 * x, x1 = std::min(2 * x + 1, image.width - 1);
                const std::uint8_t* p[4] = {image.pixel(x0, y0), image.pixel(x1, y0), image.pixel(x0, y1), image.pixel(x1, y1)};
                std::uint8_t* out = half.pixel(x, y);
                for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
            }
        }
        const std::uint64_t larger = pictureBytes(image.width, image.height);
        image = std::move(half);
        held.giveBack(larger);
    }
    return image;
}

std::uint32_t readBigEndian16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// The whole-image coefficient buffer that libjpeg makes for a JPEG whose scans come back
// to the picture (progressive, or a first scan without every component): 64 coefficients
// of 2 bytes for every 8 x 8 block of every component, as it rounds them; 0 for a JPEG
// decoded as it is read, or one whose header the decoder will refuse anyway.
std::uint64_t jpegCoefficientBytes(std::span<const std::uint8_t> bytes) {
    struct Component {
        std::uint32_t h = 1, v = 1;
    };
    std::vector<Component> components;
    std::uint32_t width = 0, height = 0, scanComponents = 0;
    bool progressive = false;
    std::size_t at = 2;  // past the start of image
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xff) return 0;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // no length
            at += 2;
            continue;
        }
        const std::size_t length = readBigEndian16(&bytes[at + 2]);
        if (length < 2 || at + 2 + length > bytes.size()) return 0;
        const std::uint8_t* segment = &bytes[at + 4];
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && length >= 8) {
            progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            height = readBigEndian16(segment + 1);
            width = readBigEndian16(segment + 3);
            const std::size_t count = segment[5];
            if (length < 8 + 3 * count) return 0;
            components.clear();
            for (std::size_t c = 0; c < count; ++c)
                components.push_back({std::max(1u, std::uint32_t{segment[7 + 3 * c]} >> 4),
                                      std::max(1u, std::uint32_t{segment[7 + 3 * c]} & 15u)});
        } else if (marker == 0xda && length >= 3) {
            scanComponents = segment[0];
            break;
        }
        at += 2 + length;
    }
    if (components.empty() || width == 0 || height == 0) return 0;
    if (!progressive && scanComponents >= components.size()) return 0;
    std::uint32_t hMax = 1, vMax = 1;
    for (const Component& c : components) hMax = std::max(hMax, c.h), vMax = std::max(vMax, c.v);
    const auto blocks = [](std::uint64_t side, std::uint32_t factor, std::uint32_t factorMax) {
        const std::uint64_t count = (side * factor + 8 * factorMax - 1) / (8 * factorMax);
        return (count + factor - 1) / factor * factor;  // a whole number of the component's units
    };
    std::uint64_t total = 0;
    for (const Component& c : components) total += blocks(width, c.h, hMax) * blocks(height, c.v, vMax) * 128;
    return total;
}

// The payload of the first chunk named `name` ("VP8L") of a WebP file; empty when none.
std::span<const std::uint8_t> webpChunk(std::span<const std::uint8_t> bytes, const char* name) {
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint64_t size = std::uint64_t{bytes[at + 4]} | (std::uint64_t{bytes[at + 5]} << 8) |
                                   (std::uint64_t{bytes[at + 6]} << 16) | (std::uint64_t{bytes[at + 7]} << 24);
        const std::uint64_t end = at + 8 + size;
        if (std::memcmp(&bytes[at], name, 4) == 0) return bytes.subspan(at + 8, std::min<std::uint64_t>(end, bytes.size()) - at - 8);
        at = static_cast<std::size_t>(std::min<std::uint64_t>(end + (size & 1), bytes.size()));
    }
    return {};
}

// How a lossless WebP stream (from its first transform on) is decoded: whether its first
// transform is a palette, and the width its pixels are decoded at (a palette of 16 colours
// or fewer packs 2, 4 or 8 of them into one).
struct LosslessLayout {
    bool palette = false;
    std::uint64_t width = 0;
};

LosslessLayout losslessLayout(std::span<const std::uint8_t> stream, std::uint64_t width) {
    // Bits are stored least significant first.
    const auto bits = [&](std::size_t at, int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t bit = at + static_cast<std::size_t>(i);
            if (bit / 8 >= stream.size()) return ~std::uint32_t{0};
            value |= std::uint32_t{(stream[bit / 8] >> (bit % 8)) & 1u} << i;
        }
        return value;
    };
    constexpr std::uint32_t kColorIndexing = 3;
    if (bits(0, 1) != 1 || bits(1, 2) != kColorIndexing) return {false, width};
    const std::uint32_t colors = bits(3, 8);
    if (colors == ~std::uint32_t{0}) return {false, width};
    const int packing = colors + 1 > 16 ? 0 : colors + 1 > 4 ? 1 : colors + 1 > 2 ? 2 : 3;
    return {true, (width + (1u << packing) - 1) >> packing};
}

// What libwebp makes beside the picture while it decodes. A lossless image (or one of
// unknown kind) is decoded whole, one 32-bit word for each pixel (or for a few, packed by
// a palette), with 17 rows of the picture's width in cache. A lossy one with alpha makes
// its alpha plane; a compressed plane is first decoded the lossless way, one byte per
// (packed) pixel where it starts with a palette, as encoders write them, else in words.
// The lossy colour itself is decoded a few rows at a time.
std::uint64_t webpScratchBytes(std::span<const std::uint8_t> bytes, const WebPBitstreamFeatures& features) {
    const std::uint64_t width = static_cast<std::uint64_t>(features.width);
    const std::uint64_t height = static_cast<std::uint64_t>(features.height);
    const auto inWords = [&](std::uint64_t decodedWidth) { return 4 * (decodedWidth * height + 17 * width); };
    constexpr int kLossy = 1, kLossless = 2;
    constexpr std::size_t kLosslessHeader = 5;  // signature, sides, alpha and version
    if (features.format == kLossless) {
        const auto chunk = webpChunk(bytes, "VP8L");
        if (chunk.size() <= kLosslessHeader) return inWords(width);
        return inWords(losslessLayout(chunk.subspan(kLosslessHeader), width).width);
    }
    if (features.format != kLossy) return inWords(width);
    if (!features.has_alpha) return 0;
    const auto alpha = webpChunk(bytes, "ALPH");
    const bool compressed = alpha.empty() || (alpha[0] & 3) != 0;  // its first byte names the compression
    if (!compressed) return width * height;
    const LosslessLayout layout = losslessLayout(alpha.empty() ? alpha : alpha.subspan(1), width);
    return width * height + (layout.palette ? layout.width * height : inWords(layout.width));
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
    Held picture(limits), scratch(limits);
    if (auto charged = chargePicture(picture, outWidth, outHeight, "JPEG"); !charged) return fail(charged.error());
    if (auto charged = scratch.charge(jpegCoefficientBytes(bytes), "decoding the scans of a JPEG image of " +
                                                                       std::to_string(width) + " x " +
                                                                       std::to_string(height) + " pixels");
        !charged)
        return fail(charged.error());
    RasterImage image = RasterImage::unfilled(outWidth, outHeight);
    if (tjDecompress2(handle.get(), data, size, image.pixels.data(), static_cast<int>(outWidth),
                      static_cast<int>(image.rowBytes()), static_cast<int>(outHeight), TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
        // A warning (a slightly damaged but readable stream) still leaves a full picture.
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING)
            return fail(imageError(kImageDamaged, "Unable to decode the JPEG image."));
    }
    picture.keep();
    return image;
}

Result<RasterImage> decodeWebp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return fail(imageError(kImageDamaged, "Unable to read the WebP image."));
    const int width = features.width, height = features.height;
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
    Held picture(limits), scratch(limits);
    if (auto charged = chargePicture(picture, outWidth, outHeight, "WebP"); !charged) return fail(charged.error());
    if (auto charged = scratch.charge(webpScratchBytes(bytes, features), "decoding a WebP image of " +
                                                                            std::to_string(width) + " x " +
                                                                            std::to_string(height) + " pixels");
        !charged)
        return fail(charged.error());
    RasterImage image = RasterImage::unfilled(outWidth, outHeight);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(image.rowBytes());
    config.output.u.RGBA.size = image.pixels.size();
    const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return fail(imageError(kImageDamaged, "Unable to decode the WebP image."));
    picture.keep();
    return image;
}

Result<RasterImage> decodeKtx2(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    // One level alone, decoded straight into the picture: the renderer makes its own
    // mipmaps, so transcoding the file's other levels would be wasted work. The base level,
    // or the smallest level that the file holds whose larger side still reaches the limit.
    // The reader refuses sides above its own limit before it allocates anything; then the
    // picture is charged, and the levels (inflated) that the reader makes and that go with
    // the texture: of images decoded side by side, those whose pictures fit go on.
    Held levels(limits), picture(limits);
    std::uint32_t level = 0;
    auto texture = Ktx2Texture::createFromMemory(bytes, [&](const Ktx2Texture::Layout& layout) -> Status {
        if (!sizeAllowed(layout.width, layout.height)) return fail(tooLarge("KTX2", layout.width, layout.height));
        const auto side = [&](std::uint32_t base, std::uint32_t of) { return std::max(1u, base >> of); };
        while (limits.maximumImageSide > 0 && level + 1 < layout.levelCount &&
               std::max(side(layout.width, level + 1), side(layout.height, level + 1)) >= limits.maximumImageSide)
            ++level;
        if (auto charged = chargePicture(picture, side(layout.width, level), side(layout.height, level), "KTX2");
            !charged)
            return charged;
        return levels.charge(layout.storageBytes, "the levels of a KTX2 image");
    });
    if (!texture) return fail(texture.error());
    auto image = texture->levelImage(level);
    if (image) picture.keep();
    return image;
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
        // libpng's simple reader makes the whole picture; it is shrunk right after. It makes
        // no more than the header's pixels, which are charged: a header it reads otherwise
        // than here lets it make none.
        const auto size = imageDimensions(bytes, mimeType);
        if (size && !sizeAllowed(size->width, size->height)) return fail(tooLarge("PNG", size->width, size->height));
        Held picture(limits);
        if (size) {
            if (auto charged = chargePicture(picture, size->width, size->height, "PNG"); !charged)
                return fail(charged.error());
        }
        auto image = decodePng(bytes, size ? std::uint64_t{size->width} * size->height : 0);
        if (!image) return image;
        auto shrunk = shrink(std::move(*image), limits.maximumImageSide, picture);
        if (shrunk) picture.keep();
        return shrunk;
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
