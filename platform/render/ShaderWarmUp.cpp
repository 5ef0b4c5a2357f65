/*
 * Runs each scene shader variant once, against a tiny offscreen target. The draw uses the vertex
 * layout, textures, samplers and render states that a real draw would use, so the driver finishes
 * compiling that combination ahead of time. draw gets or makes the target for the sample count,
 * the program for the variant, and the textures and samplers keyed by their properties, all cached
 * in maps across calls. It issues one three-vertex draw, waits for it, and resolves a multisampled
 * target once. It then unbinds its state and reports whether GL raised an error.
 */
#include "platform/render/internal/ShaderWarmUp.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/render/internal/GpuMesh.h"
#include "platform/render/internal/MipmapBuilder.h"

namespace orvalis::render {
namespace {

// Side of the stand-in target: what is drawn does not matter, only how.
constexpr GLsizei kTargetSide = 8;
// Components of each attribute read from an array, by AttributeLocation.
constexpr int kComponents[] = {3, 3, 4, 2, 2, 4};
// Vertices drawn: a triangle (or a point, a line) is enough to run the code.
constexpr GLsizei kVertices = 3;

}  // namespace

// Targets are cached by sample count. A target whose framebuffer is incomplete is returned as
// nullptr and not stored, so it is built again on the next request.
ShaderWarmUp::Target* ShaderWarmUp::targetFor(int samples) {
    if (auto found = targets_.find(samples); found != targets_.end()) return &found->second;
    Target target;
    target.framebuffer = makeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.get());
    // As a window's framebuffer is made: 8-bit RGBA colour (a texture when single-sampled),
    // a packed 24-bit depth and 8-bit stencil buffer.
    if (samples > 1) {
        target.multisampledColor = makeRenderbuffer();
        glBindRenderbuffer(GL_RENDERBUFFER, target.multisampledColor.get());
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, kTargetSide, kTargetSide);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  target.multisampledColor.get());
    } else {
        target.color = makeTexture();
        glBindTexture(GL_TEXTURE_2D, target.color.get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTargetSide, kTargetSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color.get(), 0);
    }
    target.depthStencil = makeRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, target.depthStencil.get());
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, kTargetSide, kTargetSide);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kTargetSide, kTargetSide);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depthStencil.get());
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A multisampled target also gets a single-sampled framebuffer with a colour texture to
    // resolve into, and both must be complete.
    if (samples > 1) {
        target.resolvedColor = makeTexture();
        glBindTexture(GL_TEXTURE_2D, target.resolvedColor.get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTargetSide, kTargetSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        target.resolved = makeFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, target.resolved.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.resolvedColor.get(), 0);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // Binding is reset to 0 whether or not the target is kept.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) return nullptr;
    return &targets_.emplace(samples, std::move(target)).first->second;
}

const ShaderProgram* ShaderWarmUp::programFor(const SceneShaderVariant& variant) {
    // Programs are cached by the variant's key; a failed build is not stored and is tried again on
    // later calls.
    if (auto found = programs_.find(variant.key()); found != programs_.end()) return &found->second;
    auto built = ShaderProgram::buildScene(variant);
    if (!built) return nullptr;
    return &programs_.emplace(variant.key(), std::move(*built)).first->second;
}

// Textures are cached by format, by whether each side is a power of two, and by whether they have
// mipmaps. Each level takes max(1, side >> level) on each side, so a 3 x 3 base has a 1 x 1 level
// 1.
GLuint ShaderWarmUp::textureFor(const WarmUpTexture& texture) {
    const auto key = std::make_tuple(texture.format, texture.powerOfTwoWidth, texture.powerOfTwoHeight,
                                     texture.mipmapped);
    if (auto found = textures_.find(key); found != textures_.end()) return found->second.get();
    // The smallest sides of the same kind: 4 is a power of two, 3 is not; 1 x 1 has one level.
    const GLsizei width = texture.mipmapped ? (texture.powerOfTwoWidth ? 4 : 3) : 1;
    const GLsizei height = texture.mipmapped ? (texture.powerOfTwoHeight ? 4 : 3) : 1;
    const GLsizei levels = mipmapLevelCount(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    GlTexture made = makeTexture();
    glBindTexture(GL_TEXTURE_2D, made.get());
    // glTexStorage2D is tested as a loaded function pointer. Without it, each level is allocated
    // separately with glTexImage2D.
    if (glTexStorage2D) {
        glTexStorage2D(GL_TEXTURE_2D, levels, texture.format, width, height);
    } else {
        for (GLint level = 0; level < levels; ++level)
            glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(texture.format), std::max(1, width >> level),
                         std::max(1, height >> level), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    // Zeroed pixels sized for the base level also cover every smaller level, since each upload
    // reads from the start of this buffer.
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    // Byte alignment and a row length of 0 make GL read tightly packed rows as wide as each
    // upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (GLint level = 0; level < levels; ++level)
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, std::max(1, width >> level), std::max(1, height >> level),
                        GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The maximum level matches the allocated levels, so sampling sees a texture complete with
    // exactly those levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    return textures_.emplace(key, std::move(made)).first->second.get();
}

// Samplers are cached by wrap modes and filters, which lets one sampler serve every texture with
// the same settings.
GLuint ShaderWarmUp::samplerFor(const WarmUpTexture& texture) {
    const auto key = std::make_tuple(texture.wrapS, texture.wrapT, texture.minFilter, texture.magFilter);
    if (auto found = samplers_.find(key); found != samplers_.end()) return found->second.get();
    GlSampler made = makeSampler();
    glSamplerParameteri(made.get(), GL_TEXTURE_WRAP_S, texture.wrapS);
    glSamplerParameteri(made.get(), GL_TEXTURE_WRAP_T, texture.wrapT);
    glSamplerParameteri(made.get(), GL_TEXTURE_MIN_FILTER, texture.minFilter);
    glSamplerParameteri(made.get(), GL_TEXTURE_MAG_FILTER, texture.magFilter);
    return samplers_.emplace(key, std::move(made)).first->second.get();
}

// Only a target with a resolve framebuffer is blitted, and only on its first draw; resolvedOnce
// skips the blit afterwards.
void ShaderWarmUp::resolve(Target& target) {
    if (!target.resolved || target.resolvedOnce) return;
    target.resolvedOnce = true;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.resolved.get());
    glBlitFramebuffer(0, 0, kTargetSide, kTargetSide, 0, 0, kTargetSide, kTargetSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFinish();
}

bool ShaderWarmUp::draw(const WarmUpDraw& draw) {
    // Pending errors are cleared so the final glGetError reflects only this call.
    while (glGetError() != GL_NO_ERROR) {
    }
    Target* target = targetFor(draw.samples);
    const ShaderProgram* program = programFor(draw.variant);
    if (!target || !program) return false;

    // The vertex layout of the element: each attribute from a buffer of its own, instance
    // transforms from one buffer of four columns.
    GlVertexArray vertexArray = makeVertexArray();
    glBindVertexArray(vertexArray.get());
    std::vector<GlBuffer> buffers;
    // Sized for three vertices of sixteen floats each, which covers the four-float vertex buffers
    // and the one sixteen-float instance matrix.
    const std::vector<float> zeros(kVertices * 16, 0.0f);
    for (unsigned location = 0; location < std::size(kComponents); ++location) {
        // Bit i of attributeArrays enables location i; for example, 0b000111 gives positions,
        // normals and tangents their own buffers.
        if (!((draw.attributeArrays >> location) & 1u)) continue;
        buffers.push_back(makeBuffer());
        glBindBuffer(GL_ARRAY_BUFFER, buffers.back().get());
        // Every buffer holds four floats per vertex, enough for any attribute's component count.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kVertices * 4 * sizeof(float)), zeros.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, kComponents[location], GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    GpuMesh::setAbsentAttributes(draw.attributeArrays);
    if (draw.instanced) {
        buffers.push_back(makeBuffer());
        glBindBuffer(GL_ARRAY_BUFFER, buffers.back().get());
        // One matrix serves the single drawn instance.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(16 * sizeof(float)), zeros.data(), GL_STREAM_DRAW);
        GpuMesh::readInstanceTransformsFromBoundBuffer();
    } else {
        // Without instancing, the four columns are constant identity columns, matching the
        // identity a_instance the vertex shader expects.
        for (GLuint column = 0; column < 4; ++column)
            glVertexAttrib4f(kAttributeInstance0 + column, column == 0, column == 1, column == 2, column == 3);
    }
    GlBuffer indices;
    if (draw.indexed) {
        const GLuint values[kVertices] = {0, 1, 2};
        indices = makeBuffer();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.get());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof values, values, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    for (int unit = 0; unit < kTextureSlotCount; ++unit) {
        const WarmUpTexture& texture = draw.textures[static_cast<std::size_t>(unit)];
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        // A slot with format 0 is empty and leaves its unit with no texture and no sampler.
        glBindTexture(GL_TEXTURE_2D, texture.format ? textureFor(texture) : 0);
        glBindSampler(static_cast<GLuint>(unit), texture.format ? samplerFor(texture) : 0);
    }
    glActiveTexture(GL_TEXTURE0);

    // The states the scene's drawing sets for the element.
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer.get());
    glViewport(0, 0, kTargetSide, kTargetSide);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Blending uses GL_ONE for the source because the fragment shader writes premultiplied colour,
    // and blended draws leave depth unwritten.
    if (draw.blended) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    if (draw.culled) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // With a mirrored transform, clockwise winding counts as front, so back-face culling
        // removes the same faces.
        glFrontFace(draw.mirrored ? GL_CW : GL_CCW);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glUseProgram(program->id());
    if (draw.indexed)
        glDrawElementsInstanced(draw.mode, kVertices, GL_UNSIGNED_INT, nullptr, 1);
    else
        glDrawArraysInstanced(draw.mode, 0, kVertices, 1);
    // The driver compiles at the draw or when it runs it: done before the next one starts.
    glFinish();
    // Restores the depth, blend, cull and depth-mask states to defaults before the resolve and the
    // unbinding.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    resolve(*target);

    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int unit = 0; unit < kTextureSlotCount; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    // Returns true only when no GL error arose since the errors were cleared at the start.
    return glGetError() == GL_NO_ERROR;
}

}  // namespace orvalis::render
