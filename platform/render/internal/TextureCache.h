#pragma once
// Textures of one scene's images, uploaded once with mipmaps made on the CPU (sRGB images as sRGB textures,
// so that sampling decodes them to linear), and sampler objects for the glTF sampler modes.
// Everything is freed when the cache is cleared or destroyed, with its context current.
// Used on the thread where its context is current.

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/render/internal/GlHandle.h"
#include "platform/scenegraph/Material.h"

namespace orvalis::render {

class TextureCache {
public:
    // The texture of `image` (0 when it is empty). Images larger than the size limit (or the
    // GPU's largest texture) start at the first mipmap level that fits.
    GLuint texture(const std::shared_ptr<const RasterImage>& image, bool sRGB);

    // Largest side of an uploaded level 0; 0 = only the GPU's limit. Off-screen pictures set
    // it from their size, so that a small picture does not pay for (or hold) texture detail
    // it cannot show. Raising it drops the textures made under the lower limit.
    void setSizeLimit(std::uint32_t limit);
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
    std::vector<std::uint8_t> scratch_;  // the previous mipmap level while the next is made
    std::uint32_t sizeLimit_ = 0;
};

}  // namespace orvalis::render
