#pragma once
// Textures of one scene's images, uploaded once with mipmaps made on the CPU (sRGB images as sRGB textures,
// so that sampling decodes them to linear), and sampler objects for the glTF sampler modes.
// An upload can be made whole (texture()) or a step at a time (uploadStep(): one mipmap
// level uploaded, or the next one made), so that a window can spread a large scene's
// textures over several turns of its event loop. Given an upload context, the cache has a
// worker thread make the textures' storage, the one step that cannot be cut into bands.
// Everything is freed when the cache is cleared or destroyed, with its context current.
// Used on the thread where its context is current.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/render/UploadContext.h"
#include "platform/render/internal/GlHandle.h"
#include "platform/render/internal/MipmapBuilder.h"
#include "platform/render/internal/TextureStorageWorker.h"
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
    // Where an upload stands after uploadStep().
    enum class UploadState {
        Complete,  // (at once for a complete texture, or an empty image, which gets none)
        Uploading,  // a step was made; more follow
        Waiting,    // the worker thread is making the texture's storage: no step could be made
    };
    // One step of `image`'s upload: a band of rows of a mipmap level uploaded, or made from
    // the level before (a few megabytes of pixels at most).
    UploadState uploadStep(const std::shared_ptr<const RasterImage>& image, bool sRGB);

    // With a factory, textures' storage is made on a worker thread in a context of the
    // factory's making, which must share objects with the cache's context (see
    // UploadContext.h); without one (the default), or when the worker gets no context,
    // it is made here. Set before the first upload.
    void setUploadContextFactory(UploadContextFactory factory);
    // Sleeps until the worker has made one more texture's storage than when `served` was
    // read from storageServed(), or until `deadline`: what a caller does when each upload it
    // has is Waiting. Returns at once without a worker.
    std::uint64_t storageServed() const;
    void waitForStorage(std::uint64_t served, TextureStorageWorker::Clock::time_point deadline) const;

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
    // What the texture of `image` sampled with `sampler` is (or will be, once uploaded) to
    // the driver's compiled code; none when texture() gives none. Nothing is uploaded.
    std::optional<WarmUpTexture> warmUpTexture(const std::shared_ptr<const RasterImage>& image, bool sRGB,
                                               const scenegraph::Sampler& sampler) const;

    std::size_t textureCount() const { return textures_.size(); }
    void clear();

private:
    struct Entry {
        std::shared_ptr<const RasterImage> image;  // keeps the key's address from being reused
        GlTexture texture;  // made with the storage of the first level uploaded
        // The storage the worker thread is making, until it is taken into `texture`.
        std::shared_ptr<TextureStorageWorker::Request> storage;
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
    };
    Entry* entryFor(const std::shared_ptr<const RasterImage>& image, bool sRGB);
    // One step; false when none could be made (the storage is being made on the worker).
    bool advance(Entry& entry, bool sRGB);
    // Gives `entry` its texture with storage for the current level and those below; false
    // while the worker makes it.
    bool makeStorage(Entry& entry, GLenum format);
    void releasePixels(Entry& entry);
    void restorePixels(Entry& entry);
    void restoreAllPixels();  // before entries go
    std::uint32_t uploadLimit() const;
    // Whether the context makes a texture's levels in one call (glTexStorage2D).
    bool hasTextureStorage() const;

    // Declared before the entries, which go first: a request they drop is answered by a
    // worker that still runs.
    std::unique_ptr<TextureStorageWorker> storageWorker_;
    std::map<std::pair<const RasterImage*, bool>, Entry> textures_;
    std::map<std::tuple<int, int, int, int>, GlSampler> samplers_;
    std::uint32_t sizeLimit_ = 0;
    mutable std::uint32_t maxTextureSize_ = 0;  // GL_MAX_TEXTURE_SIZE, once known
    mutable std::optional<bool> textureStorage_;  // hasTextureStorage(), once known
    bool releasesUploadedPixels_ = false;
};

}  // namespace orvalis::render
