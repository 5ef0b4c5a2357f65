/*
 * Owns the GPU images a picture is drawn into and turns them into an 8-bit RGBA image in memory.
 * prepare makes a half-float colour texture, multisampled or not, with a 24-bit depth
 * renderbuffer, plus an RGBA8 texture for the result. It reuses them while size and sample count
 * stay the same. readImage draws one triangle over the viewport; its fragment shader averages each
 * pixel's samples, divides colour by alpha, encodes sRGB and flips rows, and the result is then
 * read back. prepare must succeed before readImage, and a failed prepare leaves the target
 * unprepared.
 */
#include "platform/render/internal/OffscreenTarget.h"

#include <algorithm>
#include <string>

#include "platform/render/RenderError.h"

namespace orvalis::render {
namespace {

// gl_VertexID 0, 1 and 2 give p = (0,0), (2,0) and (0,2), which are clip positions (-1,-1), (3,-1)
// and (-1,3). That triangle contains the whole viewport, and no vertex attributes are read.
constexpr const char* kResolveVertex = R"(#version 330 core
void main() {
    // One triangle that covers the viewport.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Expects premultiplied colour: rgb is divided by the clamped alpha, and a pixel with zero alpha
// comes out black and transparent. Output row y reads source row u_height-1-y, so the first row
// glReadPixels returns is the top of the picture.
constexpr const char* kResolveFragmentCommon = R"(
uniform int u_height;
layout(location = 0) out vec4 o_color;

vec3 encodeSrgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    p.y = u_height - 1 - p.y;
    vec4 c = resolvedAt(p);
    float a = clamp(c.a, 0.0, 1.0);
    vec3 rgb = a > 0.0 ? c.rgb / a : vec3(0.0);
    o_color = vec4(encodeSrgb(rgb), a);
}
)";

// A single-sample target is read texel for texel: no loop over samples to compile and run
// for every pixel (the mean of one sample is that sample).
std::string resolveFragment(bool multisample) {
    // The sampler and resolvedAt go before the common part, because its main calls resolvedAt.
    std::string source = "#version 330 core\n";
    if (multisample) {
        source += R"(uniform sampler2DMS u_color;
uniform int u_samples;
vec4 resolvedAt(ivec2 p) {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < u_samples; ++i) sum += texelFetch(u_color, p, i);
    return sum / float(u_samples);
}
)";
    } else {
        source += "uniform sampler2D u_color;\nvec4 resolvedAt(ivec2 p) { return texelFetch(u_color, p, 0); }\n";
    }
    return source + kResolveFragmentCommon;
}

}  // namespace

Status OffscreenTarget::buildResolvePrograms() {
    // A core-profile draw needs a vertex array bound, even though the resolve triangle reads no
    // attributes.
    if (!emptyVertexArray_) emptyVertexArray_ = makeVertexArray();
    const bool multisample = samples_ > 1;
    // Only the program for the current sample mode is built; one built earlier for the other mode
    // is kept.
    ShaderProgram& program = multisample ? resolveMultisample_ : resolveSingle_;
    if (program) return {};
    auto built = ShaderProgram::build(kResolveVertex, resolveFragment(multisample));
    if (!built) return fail(built.error());
    program = std::move(*built);
    return {};
}

Status OffscreenTarget::prepare(std::uint32_t width, std::uint32_t height, int samples) {
    if (width == 0 || height == 0) return fail(kRenderErrorDomain, kRenderEmptyImage,
                                               "an image needs a width and a height of at least 1 pixel");
    if (samples < 1) samples = 1;
    // Nothing is rebuilt while size and sample count match a target that exists. After a failure
    // drawFramebuffer_ is empty, so the next call rebuilds.
    if (width == width_ && height == height_ && samples == samples_ && drawFramebuffer_) return {};

    GLint maxTexture = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    // The colour is a texture and the depth a renderbuffer, so the smaller of the two limits
    // applies.
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min(maxTexture, maxRenderbuffer));
    if (width > limit || height > limit)
        return fail(kRenderErrorDomain, kRenderImageTooLarge,
                    "an image of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels exceeds the largest the GPU draws (" + std::to_string(limit) + ")");
    if (samples > 1) {
        GLint maxSamples = 1;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // Samples are lowered to what the GPU allows before the memory check and before being
        // stored in samples_.
        samples = std::min(samples, static_cast<int>(maxSamples));
    }
    // Half-float colour and depth take 12 bytes a sample: keep a target under about 1.5 GB.
    if (static_cast<std::uint64_t>(width) * height * static_cast<std::uint64_t>(samples) > (1ull << 27))
        return fail(kRenderErrorDomain, kRenderImageTooLarge,
                    "an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels at " +
                        std::to_string(samples) + " samples needs more memory than a picture may take");
    // Drains errors left by earlier calls, so the check after allocation sees only errors raised
    // here.
    while (glGetError() != GL_NO_ERROR) {
    }

    width_ = width;
    height_ = height;
    samples_ = samples;
    const auto w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);

    color_ = makeTexture();
    depth_ = makeRenderbuffer();
    drawFramebuffer_ = makeFramebuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, depth_.get());
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_.get());
    if (samples > 1) {
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, color_.get());
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA16F, w, h, GL_TRUE);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, color_.get(), 0);
    } else {
        glBindTexture(GL_TEXTURE_2D, color_.get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        // Nearest filtering without mipmaps makes the single-level texture complete, which
        // texelFetch needs. Multisample textures have no filtering state.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_.get(), 0);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.get());
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum drawStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);

    resolved_ = makeTexture();
    glBindTexture(GL_TEXTURE_2D, resolved_.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    resolveFramebuffer_ = makeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved_.get(), 0);
    const GLenum resolveStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Allocation failures show up as GL errors rather than return values, so one check covers
    // every call above.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        drawFramebuffer_.reset();
        width_ = height_ = 0;
        return fail(kRenderErrorDomain, kRenderTargetNotMade,
                    "the GPU could not allocate an image of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels (GL error " + std::to_string(error) + ")");
    }
    if (drawStatus != GL_FRAMEBUFFER_COMPLETE || resolveStatus != GL_FRAMEBUFFER_COMPLETE) {
        width_ = height_ = 0;
        drawFramebuffer_.reset();
        return fail(kRenderErrorDomain, kRenderTargetNotMade,
                    "the off-screen framebuffer is incomplete (status " +
                        std::to_string(drawStatus != GL_FRAMEBUFFER_COMPLETE ? drawStatus : resolveStatus) + ")");
    }
    return buildResolvePrograms();
}

Result<RasterImage> OffscreenTarget::readImage() {
    if (!drawFramebuffer_) return fail(kRenderErrorDomain, kRenderTargetNotPrepared,
                                       "the off-screen framebuffer was not prepared");
    const ShaderProgram& program = samples_ > 1 ? resolveMultisample_ : resolveSingle_;

    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_.get());
    glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
    // Drawing may have left these states on. Switched off, the triangle writes every pixel of the
    // resolve target.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(program.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(samples_ > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, color_.get());
    // Unbinds any sampler object from unit 0 so that only the texture's own state applies.
    glBindSampler(0, 0);
    glUniform1i(program.uniform("u_color"), 0);
    if (samples_ > 1) glUniform1i(program.uniform("u_samples"), samples_);
    // u_height drives the row flip in the fragment shader.
    glUniform1i(program.uniform("u_height"), static_cast<GLint>(height_));
    glBindVertexArray(emptyVertexArray_.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(samples_ > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, 0);
    glUseProgram(0);

    // glReadPixels writes every byte.
    RasterImage image = RasterImage::unfilled(width_, height_);
    // With byte alignment the rows of 4-byte pixels land back to back in image.pixels, top row
    // first after the flip.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // An error from the resolve draw or the read-back fails the whole call, and the image is
    // dropped.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return fail(kRenderErrorDomain, kRenderReadBackFailed,
                    "reading the image back failed (GL error " + std::to_string(error) + ")");
    return image;
}

}  // namespace orvalis::render
