#include "platform/render/TextureCache.h"

#include <tuple>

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
    Entry entry{image, GlTexture()};
    if (image->width <= static_cast<std::uint32_t>(maxSize) && image->height <= static_cast<std::uint32_t>(maxSize)) {
        entry.texture = makeTexture();
        glBindTexture(GL_TEXTURE_2D, entry.texture.get());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // Rows go up top row first: glTF's texture coordinate (0, 0) is the image's top-left
        // corner, which is what sampling at t = 0 then reads.
        glTexImage2D(GL_TEXTURE_2D, 0, sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8, static_cast<GLsizei>(image->width),
                     static_cast<GLsizei>(image->height), 0, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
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

void TextureCache::clear() {
    textures_.clear();
    samplers_.clear();
}

}  // namespace orvalis::render
