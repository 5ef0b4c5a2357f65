// Fuzz target: the glTF image decoder (PNG, JPEG, WebP, KTX2). The first byte chooses the
// MIME type handed in beside the bytes, the rest are the image bytes.

#include <cstddef>
#include <cstdint>

#include "platform/gltf/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kTypes[] = {"image/png", "image/jpeg", "image/webp", "image/ktx2", ""};
    const char* type = kTypes[data[0] % 5];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    (void)orvalis::gltf::imageDimensions(bytes, type);
    auto image = orvalis::gltf::decodeImage(bytes, type);
    if (image && image->pixels.size() != image->rowBytes() * image->height) __builtin_trap();
    return 0;
}
