#pragma once
// The framebuffer a snapshot draws into and the pass that turns it into an image.
// Colour is kept as premultiplied linear half floats (multisampled when asked); the resolve
// pass averages the samples in a shader (Mesa's first multisample blit costs tens of
// milliseconds per process), divides out alpha, encodes sRGB and flips the rows, so that
// glReadPixels yields the picture top row first with straight alpha.
// Used on the thread where its context is current.

#include <cstdint>

#include "platform/foundation/Error.h"
#include "platform/foundation/RasterImage.h"
#include "platform/render/internal/GlHandle.h"
#include "platform/render/internal/ShaderProgram.h"

namespace orvalis::render {

class OffscreenTarget {
public:
    // Makes (or keeps) a target of that size and sample count (1 = no multisampling).
    // Fails when the size exceeds what the driver allows or the framebuffer is incomplete.
    [[nodiscard]] Status prepare(std::uint32_t width, std::uint32_t height, int samples);

    // The framebuffer to draw the scene into; its viewport is (0, 0, width, height).
    GLuint drawFramebuffer() const { return drawFramebuffer_.get(); }

    // Resolves what was drawn and reads it back as an image of the prepared size.
    [[nodiscard]] Result<RasterImage> readImage();

private:
    [[nodiscard]] Status buildResolvePrograms();

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    int samples_ = 0;
    GlTexture color_;
    GlRenderbuffer depth_;
    GlFramebuffer drawFramebuffer_;
    GlTexture resolved_;
    GlFramebuffer resolveFramebuffer_;
    GlVertexArray emptyVertexArray_;
    ShaderProgram resolveSingle_;
    ShaderProgram resolveMultisample_;
};

}  // namespace orvalis::render
