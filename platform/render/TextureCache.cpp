#include "platform/render/internal/TextureCache.h"

#include <algorithm>
#include <tuple>

#include "platform/render/internal/MipmapBuilder.h"

namespace orvalis::render {
namespace {

// Pixels one upload step reads: a band of a large level, so that a step stays short.
constexpr std::size_t kStepBytes = std::size_t{2} << 20;

GLint glWrap(scenegraph::WrapMode mode) {
    switch (mode) {
        case scenegraph::WrapMode::ClampToEdge: return GL_CLAMP_TO_EDGE;
        case scenegraph::WrapMode::MirroredRepeat: return GL_MIRRORED_REPEAT;
        case scenegraph::WrapMode::Repeat: break;
    }
    return GL_REPEAT;
}

// An unspecified filter takes the smooth choice: trilinear for minification.
GLint glFilter(scenegraph::FilterMode mode, bool minification) {
    using F = scenegraph::FilterMode;
    switch (mode) {
        case F::Nearest: return GL_NEAREST;
        case F::Linear: return GL_LINEAR;
        case F::NearestMipmapNearest: return minification ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        case F::LinearMipmapNearest: return minification ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
        case F::NearestMipmapLinear: return minification ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST;
        case F::LinearMipmapLinear: return minification ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        case F::Unspecified: break;
    }
    return minification ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
}

}  // namespace

std::uint32_t TextureCache::uploadLimit() const {
    if (maxTextureSize_ == 0) {  // the context's own limit: asked once, not for every band
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        maxTextureSize_ = static_cast<std::uint32_t>(std::max(maxSize, 1));
    }
    std::uint32_t limit = maxTextureSize_;
    if (sizeLimit_ > 0) limit = std::min(limit, sizeLimit_);
    return limit;
}

bool TextureCache::hasTextureStorage() const {
    if (!textureStorage_) {  // OpenGL 4.2 made immutable texture storage core
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        textureStorage_ = glTexStorage2D != nullptr && (major > 4 || (major == 4 && minor >= 2));
    }
    return *textureStorage_;
}

TextureCache::Entry* TextureCache::entryFor(const std::shared_ptr<const RasterImage>& image, bool sRGB) {
    if (!image || image->empty()) return nullptr;
    const auto key = std::make_pair(image.get(), sRGB);
    if (auto it = textures_.find(key); it != textures_.end()) return &it->second;
    // The same image sampled the other way (sRGB or not) may have given its pixels up.
    if (auto other = textures_.find(std::make_pair(image.get(), !sRGB)); other != textures_.end())
        restorePixels(other->second);
    if (image->pixels.size() < image->rowBytes() * image->height) return nullptr;
    Entry entry;
    entry.image = image;
    entry.width = image->width;
    entry.height = image->height;
    return &textures_.emplace(key, std::move(entry)).first->second;
}

bool TextureCache::makeStorage(Entry& entry, GLenum format) {
    if (!hasTextureStorage()) {  // each level gets its memory when its upload starts
        entry.texture = makeTexture();
        return true;
    }
    // Every level at once: the driver makes (and clears) the texture's memory once, rather
    // than per level and again when the first drawing gathers the levels.
    const GLsizei levels = mipmapLevelCount(entry.width, entry.height);
    const auto width = static_cast<GLsizei>(entry.width), height = static_cast<GLsizei>(entry.height);
    if (storageWorker_) {
        if (!entry.storage) entry.storage = storageWorker_->request({levels, format, width, height});
        const std::optional<GLuint> made = entry.storage->take();
        if (!made) return false;
        entry.storage.reset();
        if (*made) {
            entry.texture = GlTexture(*made);
            return true;
        }
        // The worker had no context, or the GPU refused it there: made here as without one.
    }
    entry.texture = makeTexture();
    glBindTexture(GL_TEXTURE_2D, entry.texture.get());
    glTexStorage2D(GL_TEXTURE_2D, levels, format, width, height);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Rows go up top row first: glTF's texture coordinate (0, 0) is the image's top-left
// corner, which is what sampling at t = 0 then reads. Levels above the limit are made on
// the CPU and skipped; the rest are uploaded (see MipmapBuilder.h).
bool TextureCache::advance(Entry& entry, bool sRGB) {
    const std::uint8_t* source = entry.level.empty() ? entry.image->pixels.data() : entry.level.data();
    const std::size_t rowBytes = static_cast<std::size_t>(entry.width) * 4;
    if (entry.halving) {
        // Each row made reads two rows of the level above.
        const auto rows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kStepBytes / (2 * rowBytes)));
        halveRows(source, entry.width, entry.height, sRGB, entry.next, entry.row, rows);
        entry.row += rows;
        if (entry.row < entry.next.height) return true;
        entry.level = std::move(entry.next.pixels);
        entry.width = entry.next.width;
        entry.height = entry.next.height;
        entry.next = {};
        entry.halving = false;
        entry.row = 0;
        return true;
    }
    const std::uint32_t limit = uploadLimit();
    // Once a level is up the rest follow it, whatever the limit says now.
    if (entry.uploadedLevels > 0 || (entry.width <= limit && entry.height <= limit)) {
        const GLenum format = sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
        if (!entry.texture && !makeStorage(entry, format)) return false;
        glBindTexture(GL_TEXTURE_2D, entry.texture.get());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        const auto width = static_cast<GLsizei>(entry.width);
        if (!hasTextureStorage() && entry.row == 0) {
            glTexImage2D(GL_TEXTURE_2D, entry.uploadedLevels, format, width, static_cast<GLsizei>(entry.height), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        const auto rows = static_cast<std::uint32_t>(
            std::min<std::size_t>(entry.height - entry.row, std::max<std::size_t>(1, kStepBytes / rowBytes)));
        glTexSubImage2D(GL_TEXTURE_2D, entry.uploadedLevels, 0, static_cast<GLint>(entry.row), width,
                        static_cast<GLsizei>(rows), GL_RGBA, GL_UNSIGNED_BYTE, source + entry.row * rowBytes);
        glBindTexture(GL_TEXTURE_2D, 0);
        entry.row += rows;
        if (entry.row < entry.height) return true;
        ++entry.uploadedLevels;
    } else {
        entry.skippedLevels = true;
    }
    entry.row = 0;
    if (entry.width > 1 || entry.height > 1) {
        entry.halving = true;
        entry.next.width = std::max<std::uint32_t>(1, entry.width / 2);
        entry.next.height = std::max<std::uint32_t>(1, entry.height / 2);
        entry.next.pixels.resize(static_cast<std::size_t>(entry.next.width) * entry.next.height * 4);
        return true;
    }
    glBindTexture(GL_TEXTURE_2D, entry.texture.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, entry.uploadedLevels - 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    entry.complete = true;
    entry.level = {};
    // The same image sampled the other way may still be uploading from these pixels (its
    // upload goes on while the worker makes another texture's storage): then the pixels
    // leave with the last of the two.
    const bool readByAnother = std::any_of(textures_.begin(), textures_.end(), [&](const auto& other) {
        return &other.second != &entry && other.second.image == entry.image && !other.second.complete;
    });
    if (releasesUploadedPixels_ && !entry.skippedLevels && !readByAnother) releasePixels(entry);
    return true;
}

TextureCache::UploadState TextureCache::uploadStep(const std::shared_ptr<const RasterImage>& image, bool sRGB) {
    Entry* entry = entryFor(image, sRGB);
    if (!entry || entry->complete) return UploadState::Complete;
    if (!advance(*entry, sRGB)) return UploadState::Waiting;
    return entry->complete ? UploadState::Complete : UploadState::Uploading;
}

GLuint TextureCache::texture(const std::shared_ptr<const RasterImage>& image, bool sRGB) {
    Entry* entry = entryFor(image, sRGB);
    if (!entry) return 0;
    while (!entry->complete) {
        if (!advance(*entry, sRGB)) entry->storage->wait();
    }
    return entry->texture.get();
}

void TextureCache::setUploadContextFactory(UploadContextFactory factory) {
    storageWorker_ = factory ? std::make_unique<TextureStorageWorker>(std::move(factory)) : nullptr;
}

std::uint64_t TextureCache::storageServed() const { return storageWorker_ ? storageWorker_->servedCount() : 0; }

void TextureCache::waitForStorage(std::uint64_t served, TextureStorageWorker::Clock::time_point deadline) const {
    if (storageWorker_) storageWorker_->waitForMore(served, deadline);
}

// The image is shared with the scene graph, which made it and hands it out as const; the
// window's renderer is the one reader of the pixels once they are on the GPU, and
// restorePixels gives them back before the GPU copy goes.
void TextureCache::releasePixels(Entry& entry) {
    auto& pixels = const_cast<RasterImage&>(*entry.image).pixels;
    PixelBuffer().swap(pixels);
    entry.pixelsReleased = true;
}

void TextureCache::restoreAllPixels() {
    for (auto& [key, entry] : textures_) {
        // An image that only this cache still holds goes with its entry: reading its pixels
        // back from the GPU would be work for nothing.
        const auto heldHere = std::count_if(textures_.begin(), textures_.end(),
                                            [&](const auto& other) { return other.second.image == entry.image; });
        if (entry.image.use_count() > heldHere) restorePixels(entry);
    }
}

void TextureCache::restorePixels(Entry& entry) {
    if (!entry.pixelsReleased) return;
    auto& image = const_cast<RasterImage&>(*entry.image);
    image.pixels.resize(image.rowBytes() * image.height);
    glBindTexture(GL_TEXTURE_2D, entry.texture.get());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    entry.pixelsReleased = false;
}

GLuint TextureCache::sampler(const scenegraph::Sampler& sampler) {
    const auto key = std::make_tuple(static_cast<int>(sampler.wrapS), static_cast<int>(sampler.wrapT),
                                     static_cast<int>(sampler.minFilter), static_cast<int>(sampler.magFilter));
    if (auto it = samplers_.find(key); it != samplers_.end()) return it->second.get();
    GlSampler object = makeSampler();
    glSamplerParameteri(object.get(), GL_TEXTURE_WRAP_S, glWrap(sampler.wrapS));
    glSamplerParameteri(object.get(), GL_TEXTURE_WRAP_T, glWrap(sampler.wrapT));
    glSamplerParameteri(object.get(), GL_TEXTURE_MIN_FILTER, glFilter(sampler.minFilter, true));
    glSamplerParameteri(object.get(), GL_TEXTURE_MAG_FILTER, glFilter(sampler.magFilter, false));
    const GLuint name = object.get();
    samplers_.emplace(key, std::move(object));
    return name;
}

std::optional<WarmUpTexture> TextureCache::warmUpTexture(const std::shared_ptr<const RasterImage>& image, bool sRGB,
                                                         const scenegraph::Sampler& sampler) const {
    if (!image || image->empty()) return std::nullopt;
    // An uploaded image may have given its pixels up.
    const bool uploading = textures_.count(std::make_pair(image.get(), sRGB)) != 0;
    if (!uploading && image->pixels.size() < image->rowBytes() * image->height) return std::nullopt;
    // Level 0 of the texture: the image's first mipmap level within the limit.
    std::uint32_t width = image->width, height = image->height;
    const std::uint32_t limit = uploadLimit();
    while (width > limit || height > limit) {
        width = std::max<std::uint32_t>(1, width / 2);
        height = std::max<std::uint32_t>(1, height / 2);
    }
    WarmUpTexture texture;
    texture.format = sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    texture.powerOfTwoWidth = (width & (width - 1)) == 0;
    texture.powerOfTwoHeight = (height & (height - 1)) == 0;
    texture.mipmapped = width > 1 || height > 1;
    texture.wrapS = glWrap(sampler.wrapS);
    texture.wrapT = glWrap(sampler.wrapT);
    texture.minFilter = glFilter(sampler.minFilter, true);
    texture.magFilter = glFilter(sampler.magFilter, false);
    return texture;
}

void TextureCache::setSizeLimit(std::uint32_t limit) {
    const bool raised = limit == 0 ? sizeLimit_ != 0 : (sizeLimit_ != 0 && limit > sizeLimit_);
    if (raised) {  // made smaller than now allowed: make them again
        restoreAllPixels();
        textures_.clear();
    }
    sizeLimit_ = limit;
}

TextureCache::~TextureCache() { restoreAllPixels(); }

void TextureCache::clear() {
    restoreAllPixels();
    textures_.clear();
    samplers_.clear();
}

}  // namespace orvalis::render
