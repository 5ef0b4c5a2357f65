#pragma once
// Draws, in a context of the drawing context's share group on a worker thread, what the
// drawing thread's first frame of a scene will draw, on stand-ins: a tiny target of the
// window's formats (and, when multisampled, its resolve into a texture), a few vertices with
// the element's attribute layout, small textures of the same formats and shapes, samplers
// with the same modes, and a copy of the scene program of the same variant, with the same
// blend, depth and cull states. Nothing it draws is shown or read.
//
// A software rasterizer compiles the machine code of a shader for each such combination at
// the first draw that uses it, and keeps it in its on-disk shader cache when that is on: the
// drawing thread's own first draw with the same combination then loads the code from the
// cache (milliseconds) instead of compiling it (a few hundred milliseconds). Without a
// cache nothing is gained, and nothing changes either.
//
// Used on the worker's thread with its context current; destroy it with that context
// current.

#include <array>
#include <compare>
#include <map>
#include <tuple>

#include "platform/render/internal/GlHandle.h"
#include "platform/render/internal/ShaderProgram.h"
#include "platform/render/internal/ShaderSources.h"

namespace orvalis::render {

// What a texture of the frame looks like to the driver's compiled code.
struct WarmUpTexture {
    GLenum format = 0;  // the internal format; 0: the slot samples no texture
    bool powerOfTwoWidth = false, powerOfTwoHeight = false;
    bool mipmapped = false;  // more than one level
    GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT, minFilter = GL_LINEAR, magFilter = GL_LINEAR;
    auto operator<=>(const WarmUpTexture&) const = default;
};

// One draw of the frame, as far as it decides the driver's compiled code.
struct WarmUpDraw {
    int samples = 0;  // of the framebuffer (0: not multisampled)
    SceneShaderVariant variant;
    unsigned attributeArrays = 0;  // bit per AttributeLocation (below kAttributeInstance0) read from an array
    bool instanced = false;
    GLenum mode = GL_TRIANGLES;
    bool indexed = false;
    bool blended = false;
    bool culled = false;
    bool mirrored = false;  // culled with clockwise front faces
    std::array<WarmUpTexture, kTextureSlotCount> textures{};
    auto operator<=>(const WarmUpDraw&) const = default;
};

class ShaderWarmUp {
public:
    // Draws `draw` and waits for the GPU to finish it; false when a stand-in could not be
    // made (nothing then stays bound).
    bool draw(const WarmUpDraw& draw);

private:
    struct Target {
        GlTexture color;  // single-sampled: a texture, as a window's framebuffer has
        GlRenderbuffer multisampledColor;
        GlRenderbuffer depthStencil;
        GlFramebuffer framebuffer;
        // Multisampled: where it is resolved to, as a window resolves its framebuffer (once).
        GlTexture resolvedColor;
        GlFramebuffer resolved;
        bool resolvedOnce = false;
    };
    // Resolves a multisampled target into a single-sampled texture, the first time only.
    static void resolve(Target& target);
    Target* targetFor(int samples);
    const ShaderProgram* programFor(const SceneShaderVariant& variant);
    GLuint textureFor(const WarmUpTexture& texture);
    GLuint samplerFor(const WarmUpTexture& texture);

    std::map<int, Target> targets_;
    std::map<int, ShaderProgram> programs_;
    std::map<std::tuple<GLenum, bool, bool, bool>, GlTexture> textures_;
    std::map<std::tuple<GLint, GLint, GLint, GLint>, GlSampler> samplers_;
};

}  // namespace orvalis::render
