#include "platform/render/internal/TextureCache.h"

#include <algorithm>
#include <tuple>

#include "platform/render/internal/MipmapBuilder.h"

namespace orvalis::render {
namespace {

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

GLuint TextureCache::texture(const std::shared_ptr<const RasterImage>& image, bool sRGB) {
    if (!image || image->empty() || image->pixels.size() < image->rowBytes() * image->height) return 0;
    const auto key = std::make_pair(image.get(), sRGB);
    if (auto it = textures_.find(key); it != textures_.end()) return it->second.texture.get();

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    std::uint32_t limit = static_cast<std::uint32_t>(std::max(maxSize, 1));
    if (sizeLimit_ > 0) limit = std::min(limit, sizeLimit_);

    Entry entry{image, makeTexture()};
    glBindTexture(GL_TEXTURE_2D, entry.texture.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows go up top row first: glTF's texture coordinate (0, 0) is the image's top-left
    // corner, which is what sampling at t = 0 then reads. Levels above the limit are made
    // on the CPU and skipped; the rest are uploaded (see MipmapBuilder.h).
    const GLenum format = sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    const std::uint8_t* source = image->pixels.data();
    std::uint32_t width = image->width, height = image->height;
    GLint index = -1;
    for (;;) {
        if (width <= limit && height <= limit)
            glTexImage2D(GL_TEXTURE_2D, ++index, format, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, source);
        if (width == 1 && height == 1) break;
        MipLevel level = halveLevel(source, width, height, sRGB);
        std::swap(level.pixels, scratch_);
        source = scratch_.data();
        width = level.width;
        height = level.height;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, index);
    glBindTexture(GL_TEXTURE_2D, 0);
    const GLuint name = entry.texture.get();
    textures_.emplace(key, std::move(entry));
    return name;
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
    if (raised) textures_.clear();  // made smaller than now allowed: make them again
    sizeLimit_ = limit;
}

void TextureCache::clear() {
    textures_.clear();
    samplers_.clear();
}

}  // namespace orvalis::render
