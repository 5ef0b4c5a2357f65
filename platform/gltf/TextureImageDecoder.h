#pragma once
// Decodes the images behind a set of glTF textures: each image once, several at a time.
// A texture draws from its KHR_texture_basisu source, else its EXT_texture_webp source,
// else its core source; when the preferred image cannot be decoded the next one is tried.
// An image that fails is logged once (SceneLoading error line naming it) and leaves its
// textures without a picture; it never fails the conversion. Internal to the converter;
// one thread at a time uses an object (decode() spreads its own work over threads).

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/foundation/RasterImage.h"
#include "platform/gltf/Asset.h"

namespace orvalis::gltf {

class TextureImageDecoder {
public:
    explicit TextureImageDecoder(const Asset& asset);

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
    // Per image: not tried yet (nullopt), failed (null) or decoded.
    std::vector<std::optional<std::shared_ptr<const RasterImage>>> images_;
    std::vector<std::shared_ptr<const RasterImage>> textures_;
};

}  // namespace orvalis::gltf
