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

// Storage for every level at once (OpenGL 4.2): the driver makes the texture once, where
// one level at a time has it make the texture again for each new level and gather the
// levels at the first drawing.
bool TextureCache::makesStorageAtOnce() const {
    if (storageAtOnce_ < 0) {
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        storageAtOnce_ = (major > 4 || (major == 4 && minor >= 2)) && glTexStorage2D ? 1 : 0;
    }
    return storageAtOnce_ == 1;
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
    entry.texture = makeTexture();
    entry.width = image->width;
    entry.height = image->height;
    return &textures_.emplace(key, std::move(entry)).first->second;
}

// Rows go up top row first: glTF's texture coordinate (0, 0) is the image's top-left
// corner, which is what sampling at t = 0 then reads. Levels above the limit are made on
// the CPU and skipped; the rest are uploaded (see MipmapBuilder.h).
void TextureCache::advance(Entry& entry, bool sRGB) {
    const std::uint8_t* source = entry.level.empty() ? entry.image->pixels.data() : entry.level.data();
    const std::size_t rowBytes = static_cast<std::size_t>(entry.width) * 4;
    if (entry.halving) {
        // Each row made reads two rows of the level above.
        const auto rows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kStepBytes / (2 * rowBytes)));
        halveRows(source, entry.width, entry.height, sRGB, entry.next, entry.row, rows);
        entry.row += rows;
        if (entry.row < entry.next.height) return;
        entry.level = std::move(entry.next.pixels);
        entry.width = entry.next.width;
        entry.height = entry.next.height;
        entry.next = {};
        entry.halving = false;
        entry.row = 0;
        return;
    }
    const std::uint32_t limit = uploadLimit();
    if (entry.width <= limit && entry.height <= limit) {
        glBindTexture(GL_TEXTURE_2D, entry.texture.get());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        const auto width = static_cast<GLsizei>(entry.width);
        const GLenum format = sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
        if (entry.row == 0 && entry.uploadedLevels == 0 && makesStorageAtOnce()) {
            // Down to 1 x 1, each level half the one before (rounded down), as made below.
            GLsizei levels = 1;
            for (std::uint32_t side = std::max(entry.width, entry.height); side > 1; side /= 2) ++levels;
            glTexStorage2D(GL_TEXTURE_2D, levels, format, width, static_cast<GLsizei>(entry.height));
            entry.hasStorage = true;
        }
        if (entry.row == 0 && !entry.hasStorage) {
            glTexImage2D(GL_TEXTURE_2D, entry.uploadedLevels, format, width, static_cast<GLsizei>(entry.height), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        const auto rows = static_cast<std::uint32_t>(
            std::min<std::size_t>(entry.height - entry.row, std::max<std::size_t>(1, kStepBytes / rowBytes)));
        glTexSubImage2D(GL_TEXTURE_2D, entry.uploadedLevels, 0, static_cast<GLint>(entry.row), width,
                        static_cast<GLsizei>(rows), GL_RGBA, GL_UNSIGNED_BYTE, source + entry.row * rowBytes);
        glBindTexture(GL_TEXTURE_2D, 0);
        entry.row += rows;
        if (entry.row < entry.height) return;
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
        return;
    }
    glBindTexture(GL_TEXTURE_2D, entry.texture.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, entry.uploadedLevels - 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    entry.complete = true;
    entry.level = {};
    if (releasesUploadedPixels_ && !entry.skippedLevels) releasePixels(entry);
}

bool TextureCache::uploadStep(const std::shared_ptr<const RasterImage>& image, bool sRGB) {
    Entry* entry = entryFor(image, sRGB);
    if (!entry || entry->complete) return true;
    advance(*entry, sRGB);
    return entry->complete;
}

GLuint TextureCache::texture(const std::shared_ptr<const RasterImage>& image, bool sRGB) {
    Entry* entry = entryFor(image, sRGB);
    if (!entry) return 0;
    while (!entry->complete) advance(*entry, sRGB);
    return entry->texture.get();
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
