#pragma once
// Decodes the encoded bytes of a glTF image (PNG, JPEG, WebP or KTX2) into 8-bit RGBA.
// Stateless; thread-safe: the scene converter decodes several images at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/RasterImage.h"
#include "platform/gltf/DecodeBudget.h"

namespace orvalis::gltf {

// The error domain of image decoding failures.
inline constexpr const char* kImageErrorDomain = "GltfImage";

// Codes of kImageErrorDomain.
enum ImageErrorCode : int {
    kImageUnknownFormat = 1,  // neither the bytes nor the MIME type name a format we read
    kImageDamaged = 2,        // the decoder refused the data
    kImageTooLarge = 3,       // beyond the limits below (or a caller's budget)
};

enum class ImageFormat { Unknown, Png, Jpeg, Webp, Ktx2 };

// Limits against decompression bombs: a header may promise any size, so it is checked
// before a single pixel is allocated. 8192 x 8192 RGBA is 256 MiB.
inline constexpr std::uint64_t kMaxImagePixels = 8192ull * 8192ull;
inline constexpr std::uint32_t kMaxImageDimension = 32768;

struct ImageDimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The format named by the bytes' signature, else by `mimeType` ("image/png", ...);
// Unknown when neither says.
ImageFormat imageFormat(std::span<const std::uint8_t> bytes, std::string_view mimeType);

// The picture's size as its header states it, without decoding; none when the format is
// unknown or the header cannot be read.
std::optional<ImageDimensions> imageDimensions(std::span<const std::uint8_t> bytes, std::string_view mimeType);

// Decodes `bytes` to RGBA8, rows top to bottom. A KTX2 image gives its base level (its
// Basis Universal payload transcoded). Fails with domain kImageErrorDomain (or the
// underlying decoder's) on an unknown format, damaged data, or a picture larger than the
// limits above, and with the budget's error when the picture, or what the decoder makes
// beside it while it runs, does not fit in `limits`: both are charged before they are
// made. The picture stays charged; the rest is given back once the decoding is over.
// With a maximumImageSide in `limits`, a larger picture comes out smaller but with its
// larger side still at that limit or above (and below twice it where the format allows):
// JPEG and WebP scale while decoding, KTX2 gives the smallest such level the file holds,
// PNG is decoded whole and then halved.
[[nodiscard]] Result<RasterImage> decodeImage(std::span<const std::uint8_t> bytes, std::string_view mimeType,
                                              const DecodeLimits& limits = {});

}  // namespace orvalis::gltf
