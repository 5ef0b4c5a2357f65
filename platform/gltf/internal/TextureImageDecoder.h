#pragma once
// Decodes the images behind a set of glTF textures: each image once, several at a time.
// A texture draws from its KHR_texture_basisu source, else its EXT_texture_webp source,
// else its core source; when the preferred image cannot be decoded the next one is tried.
// An image that fails is logged once (SceneLoading error line naming it) and leaves its
// textures without a picture; it never fails the conversion. Internal to the converter;
// one thread at a time uses an object (decode() spreads its own work over threads).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/foundation/RasterImage.h"
#include "platform/gltf/Asset.h"

namespace orvalis::gltf {

class TextureImageDecoder {
public:
    // All images of one asset together: 2^28 pixels, 1 GiB of RGBA. Each image alone is
    // limited by ImageDecoder.h; this keeps a file with many large images in bounds too.
    static constexpr std::uint64_t kMaxTotalPixels = 1ull << 28;

    // `pixelBudget`: the pixels that all decoded images together may hold; an image whose
    // header would exceed what is left is refused (and logged) without being decoded.
    explicit TextureImageDecoder(const Asset& asset, std::uint64_t pixelBudget = kMaxTotalPixels);

    // Decodes the images of `textures` (indices into the asset's textures) in parallel;
    // the calling thread works too.
    void decode(const std::set<std::size_t>& textures);

    // The picture of texture `texture`; none when it has no image or none could be decoded.
    std::shared_ptr<const RasterImage> image(std::size_t texture) const;

private:
    // The images a texture may draw from, in order of preference.
    std::vector<std::size_t> candidates(std::size_t texture) const;
    void decodeImages(const std::vector<std::size_t>& images);

    const Asset& asset_;
    std::uint64_t pixelBudget_;
    std::uint64_t pixelsUsed_ = 0;
    // Per image: not tried yet (nullopt), failed (null) or decoded.
    std::vector<std::optional<std::shared_ptr<const RasterImage>>> images_;
    std::vector<std::shared_ptr<const RasterImage>> textures_;
};

}  // namespace orvalis::gltf
