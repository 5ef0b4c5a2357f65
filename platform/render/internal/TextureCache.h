#pragma once
// Textures of one scene's images, uploaded once with mipmaps made on the CPU (sRGB images as sRGB textures,
// so that sampling decodes them to linear), and sampler objects for the glTF sampler modes.
// An upload can be made whole (texture()) or a step at a time (uploadStep(): one mipmap
// level uploaded, or the next one made), so that a window can spread a large scene's
// textures over several turns of its event loop.
// Everything is freed when the cache is cleared or destroyed, with its context current.
// Used on the thread where its context is current.

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/render/internal/GlHandle.h"
#include "platform/render/internal/MipmapBuilder.h"
#include "platform/scenegraph/Material.h"

namespace orvalis::render {

class TextureCache {
public:
    TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    ~TextureCache();

    // The texture of `image` (0 when it is empty), uploaded whole now if it is not yet.
    // Images larger than the size limit (or the GPU's largest texture) start at the first
    // mipmap level that fits.
    GLuint texture(const std::shared_ptr<const RasterImage>& image, bool sRGB);
    // One step of `image`'s upload: a band of rows of a mipmap level uploaded, or made from
    // the level before (a few megabytes of pixels at most). True once the texture is complete (at once for one that is, or for an empty
    // image, which gets no texture).
    bool uploadStep(const std::shared_ptr<const RasterImage>& image, bool sRGB);

    // Whether the pixels of an image whose texture is complete leave the CPU: a window's
    // renderer, whose scene's images are read by nobody else once uploaded, turns it on
    // to keep one copy of each picture instead of two. Released pixels are read back from
    // the GPU before their texture goes (clear(), the destructor), so a later upload, in
    // this context or another, finds them again. Off by default.
    void setReleasesUploadedPixels(bool on) { releasesUploadedPixels_ = on; }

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
        bool complete = false;
        bool pixelsReleased = false;
        // While uploading: the current level (its pixels in `level`, or the image's own for
        // level 0), which is uploaded band by band, then the next level, made band by band
        // into `next`; `row` is the first row of the next band.
        std::vector<std::uint8_t> level;
        std::uint32_t width = 0, height = 0;
        MipLevel next;
        bool halving = false;
        std::uint32_t row = 0;
        GLint uploadedLevels = 0;
        bool skippedLevels = false;  // level 0 was larger than the limit
        bool hasStorage = false;     // every level's storage was made at once
    };
    Entry* entryFor(const std::shared_ptr<const RasterImage>& image, bool sRGB);
    void advance(Entry& entry, bool sRGB);
    void releasePixels(Entry& entry);
    void restorePixels(Entry& entry);
    void restoreAllPixels();  // before entries go
    std::uint32_t uploadLimit() const;
    bool makesStorageAtOnce() const;

    std::map<std::pair<const RasterImage*, bool>, Entry> textures_;
    std::map<std::tuple<int, int, int, int>, GlSampler> samplers_;
    std::uint32_t sizeLimit_ = 0;
    mutable std::uint32_t maxTextureSize_ = 0;  // GL_MAX_TEXTURE_SIZE, once known
    mutable int storageAtOnce_ = -1;             // glTexStorage2D there: 1, not: 0, not yet asked: -1
    bool releasesUploadedPixels_ = false;
};

}  // namespace orvalis::render
