#pragma once
// Textures of one scene's images, uploaded once with mipmaps (sRGB images as sRGB textures,
// so that sampling decodes them to linear), and sampler objects for the glTF sampler modes.
// Everything is freed when the cache is cleared or destroyed, with its context current.
// Used on the thread where its context is current.

#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "platform/render/GlHandle.h"
#include "platform/scenegraph/Material.h"

namespace orvalis::render {

class TextureCache {
public:
    // The texture of `image` (0 when it is empty or too large for the GPU).
    GLuint texture(const std::shared_ptr<const RasterImage>& image, bool sRGB);
    // The sampler object for `sampler`.
    GLuint sampler(const scenegraph::Sampler& sampler);

    std::size_t textureCount() const { return textures_.size(); }
    void clear();

private:
    struct Entry {
        std::shared_ptr<const RasterImage> image;  // keeps the key's address from being reused
        GlTexture texture;
    };
    std::map<std::pair<const RasterImage*, bool>, Entry> textures_;
    std::map<std::tuple<int, int, int, int>, GlSampler> samplers_;
};

}  // namespace orvalis::render
