#pragma once
// Draws a scene graph with OpenGL: physically based materials, textures, skins, morph
// targets, instancing, ambient, directional, point and spot lights, the automatic headlight,
// both projections and multisampling.
//
// Two ways to use it:
//  - made for a Device: snapshot() renders off screen in the renderer's own EGL context,
//    from whichever thread calls it, and returns the picture;
//  - made without a device: drawScene() draws into the framebuffer the caller has bound,
//    with the caller's OpenGL 3.3 context current (an interactive view).
// GPU objects (meshes, textures of the scene's images) are made once per scene and freed
// when another scene is set or the renderer goes. A renderer without a device must be
// destroyed (or releaseGpuResources() called) with the caller's context current.
//
// Threads: one thread at a time per renderer; several renderers may draw at once on
// different threads, each on its own scene (drawing applies the scene's animations).

#include <cstdint>
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/foundation/RasterImage.h"
#include "platform/render/AntialiasingMode.h"
#include "platform/render/Device.h"
#include "platform/render/RenderError.h"
#include "platform/render/Viewport.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::render {

class Renderer {
public:
    // An off-screen renderer on `device` (none: a renderer for drawScene() only).
    explicit Renderer(std::shared_ptr<Device> device = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    const std::shared_ptr<Device>& device() const { return device_; }

    const std::shared_ptr<scenegraph::Scene>& scene() const { return scene_; }
    // A different scene (or none) frees the GPU objects of the previous one: at once for a
    // renderer made for a device, at the next drawing otherwise.
    void setScene(std::shared_ptr<scenegraph::Scene> scene);

    // The node whose camera looks; none picks the scene's first camera, else a camera on +z
    // that frames what is drawn.
    const std::shared_ptr<scenegraph::Node>& pointOfView() const { return pointOfView_; }
    void setPointOfView(std::shared_ptr<scenegraph::Node> node) { pointOfView_ = std::move(node); }

    // When on and the scene has no light, a neutral light shines from the point of view.
    bool autoenablesDefaultLighting() const { return autoenablesDefaultLighting_; }
    void setAutoenablesDefaultLighting(bool on) { autoenablesDefaultLighting_ = on; }

    // Kept for callers that turn it off; the renderer does no temporal jittering, so still
    // images look the same either way.
    bool isJitteringEnabled() const { return jitteringEnabled_; }
    void setJitteringEnabled(bool on) { jitteringEnabled_ = on; }

    // The scene at `time` (seconds of scene time) as an image of width x height pixels, top
    // row first, straight alpha, sRGB; transparent where nothing is drawn when the scene sets
    // no background. Multisampled when `antialiasingMode` asks (lowered to what the GPU
    // offers). Fails without a device or a scene, for a zero or too large size, or when the
    // GPU refuses.
    [[nodiscard]] Result<RasterImage> snapshot(double time, std::uint32_t width, std::uint32_t height,
                                               AntialiasingMode antialiasingMode);

    // With the caller's context current and its framebuffer bound: applies the scene's
    // animations at `time`, clears `viewport` to the background (transparent when none) and
    // draws. `encodeSrgb` writes display-ready colours (a window's framebuffer); off, linear
    // premultiplied colours (a floating-point target the caller resolves). Fails without a
    // scene, on a renderer made for a device, or when the shader program cannot be built.
    [[nodiscard]] Status drawScene(double time, const Viewport& viewport, bool encodeSrgb = true);

    // Frees every GPU object the renderer made in the current context (drawScene() use).
    void releaseGpuResources();

private:
    struct Gpu;
    [[nodiscard]] Status drawInto(double time, const Viewport& viewport, bool encodeSrgb);

    std::shared_ptr<Device> device_;
    std::shared_ptr<scenegraph::Scene> scene_;
    const scenegraph::Scene* drawnScene_ = nullptr;  // whose resources the GPU state holds
    std::shared_ptr<scenegraph::Node> pointOfView_;
    bool autoenablesDefaultLighting_ = false;
    bool jitteringEnabled_ = false;
    std::unique_ptr<GlContext> context_;
    std::unique_ptr<Gpu> gpu_;
};

}  // namespace orvalis::render
