#pragma once
// Draws a Frame into the bound framebuffer with the scene programs (one per shader variant
// that the frame's materials need, kept for later frames): opaque and masked
// elements first, then blended ones from back to front with depth writes off. Owns the
// program and the scene's GPU resources. Colour goes out premultiplied by alpha, either
// linear (an off-screen target that resolves and encodes later) or sRGB-encoded (a window).
// Used on the thread where its context is current; destroy it with that context current.

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/foundation/Error.h"
#include "platform/render/internal/Frame.h"
#include "platform/render/internal/SceneResources.h"
#include "platform/render/internal/ShaderProgram.h"
#include "platform/render/internal/ShaderSources.h"
#include "platform/render/internal/ShaderWarmUp.h"
#include "platform/render/Viewport.h"

namespace orvalis::render {

class SceneDrawer {
public:
    using Clock = std::chrono::steady_clock;

    // Clears `viewport` to the frame's background (transparent when none) and draws.
    // `underlay`, a display-ready opaque colour, is what the caller puts under the picture
    // where it is not opaque: when nothing the frame draws lets it through partly (no
    // blended element, no translucent background), the viewport is cleared to it instead of
    // to transparent, which gives the same pixels without a pass over the whole picture
    // afterwards. Fails only when the program cannot be built.
    [[nodiscard]] Status draw(const Frame& frame, const Viewport& viewport, bool encodeSrgb,
                              const std::optional<std::array<float, 3>>& underlay = std::nullopt);
    // Whether the last draw() left every pixel of its viewport opaque (an opaque background,
    // or the underlay cleared under the picture): nothing is left to put under it.
    bool drewOpaque() const { return drewOpaque_; }

    // How far prepare() got: `done` once every GPU object the frame needs is made (then
    // draw() makes none); `fraction` of the frame's elements ready; an error when a
    // program cannot be built.
    struct Preparation {
        bool done = false;
        double fraction = 0;
        std::optional<Error> error;
    };
    // Makes what the frame's elements need, in the order draw() would (mesh, textures a
    // mipmap level at a time, program), until `deadline` passes; what one step takes can
    // run past it. A view calls it on several turns of its event loop so that a large
    // scene's upload never holds the loop up for long.
    Preparation prepare(const Frame& frame, Clock::time_point deadline);

    SceneResources& resources() { return resources_; }
    // Frees the resources of the scene drawn so far (the programs stay), and drops the
    // warm-ups of its elements not yet drawn.
    void clearResources();

    // With a factory of contexts that share with the drawing one (UploadContext.h), the
    // textures' storage is made on one worker thread (TextureCache), and prepare() has a
    // second one draw each element's combination of program and states into a stand-in of
    // the framebuffer that draw() will draw into (ShaderWarmUp.h), once per combination, so
    // that neither waits for the other. Set before the first prepare().
    void setUploadContextFactory(const UploadContextFactory& factory);
    // Samples per pixel of the framebuffer that draw() will draw into (0: not multisampled).
    void setFramebufferSamples(int samples) { framebufferSamples_ = samples; }
    // The worker that draws the warm-ups; none without a factory.
    TextureStorageWorker* warmUpWorker() { return warmUpWorker_.get(); }

private:
    [[nodiscard]] Result<const ShaderProgram*> programFor(const SceneShaderVariant& variant);
    // Uploads and binds the material's textures; returns the slots bound (bit per TextureUnit).
    unsigned bindTextures(const scenegraph::Material& material);
    static void setMaterial(const ShaderProgram& program, const scenegraph::Material& material, const GpuMesh& mesh,
                            unsigned textures);
    static void setFrame(const ShaderProgram& program, const Frame& frame, bool encodeSrgb, int lightCount);

    // Has the worker thread draw the element's combination if it has not yet.
    void warmUp(TextureStorageWorker& worker, const FrameDraw& draw, const GpuMesh& mesh,
                const scenegraph::Material& material, int lightCount);

    std::map<int, ShaderProgram> programs_;
    int framebufferSamples_ = 0;
    std::unique_ptr<TextureStorageWorker> warmUpWorker_;
    std::set<WarmUpDraw> warmedUp_;  // given to the worker
    SceneResources resources_;
    GlBuffer instanceBuffer_;
    bool drewOpaque_ = false;
};

}  // namespace orvalis::render
