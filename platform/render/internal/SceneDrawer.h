#pragma once
// Draws a Frame into the bound framebuffer with the scene program: opaque and masked
// elements first, then blended ones from back to front with depth writes off. Owns the
// program and the scene's GPU resources. Colour goes out premultiplied by alpha, either
// linear (an off-screen target that resolves and encodes later) or sRGB-encoded (a window).
// Used on the thread where its context is current; destroy it with that context current.

#include "platform/foundation/Error.h"
#include "platform/render/internal/Frame.h"
#include "platform/render/internal/SceneResources.h"
#include "platform/render/internal/ShaderProgram.h"
#include "platform/render/Viewport.h"

namespace orvalis::render {

class SceneDrawer {
public:
    // Clears `viewport` to the frame's background (transparent when none) and draws.
    // Fails only when the program cannot be built.
    [[nodiscard]] Status draw(const Frame& frame, const Viewport& viewport, bool encodeSrgb);

    SceneResources& resources() { return resources_; }
    // Frees the resources of the scene drawn so far (the program stays).
    void clearResources() { resources_.clear(); }

private:
    [[nodiscard]] Status prepareProgram();
    void setMaterial(const scenegraph::Material& material, const GpuMesh& mesh);

    ShaderProgram program_;
    SceneResources resources_;
    GlBuffer instanceBuffer_;
};

}  // namespace orvalis::render
