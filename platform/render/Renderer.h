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

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/RasterImage.h"
#include "platform/render/AntialiasingMode.h"
#include "platform/render/Device.h"
#include "platform/render/RenderError.h"
#include "platform/render/UploadContext.h"
#include "platform/render/Viewport.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::render {

class Renderer {
public:
    // The most points, line segments and triangles one drawing may make, every instance of a
    // GPU-instanced element counted: about what a software rasterizer gets through in a few
    // seconds. A scene beyond it (a file that instances a mesh millions of times) is refused
    // rather than left to keep the renderer busy for minutes.
    static constexpr std::uint64_t kMaxDrawnPrimitives = std::uint64_t{1} << 25;
    // The most times over one drawing may cover the picture (FrameBuilder.h's drawnCoverage):
    // the fill work a software rasterizer gets through in a few seconds at thumbnail sizes.
    // A mesh instanced a million times in one place is refused by this, not by its count.
    static constexpr double kMaxDrawnCoverage = 1024;

    // An off-screen renderer on `device` (none: a renderer for drawScene() only).
    explicit Renderer(std::shared_ptr<Device> device = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The largest texture side a snapshot of width x height pixels uploads: detail beyond
    // twice the picture's size (and at least 1024) cannot show in it. Larger images are
    // shrunk first, so whoever decodes images for a snapshot need not make them larger.
    static std::uint32_t snapshotTextureSizeLimit(std::uint32_t width, std::uint32_t height) {
        return std::max<std::uint32_t>(1024, 2 * std::max(width, height));
    }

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
    // offers). Fails without a device or a scene, for a zero or too large size, when the
    // scene would draw more than kMaxDrawnPrimitives or cover the picture more than
    // kMaxDrawnCoverage times over, or when the GPU refuses.
    [[nodiscard]] Result<RasterImage> snapshot(double time, std::uint32_t width, std::uint32_t height,
                                               AntialiasingMode antialiasingMode);
    // What a snapshot() of that size and mode makes whatever the scene, made ahead: the
    // renderer's context, its off-screen picture and the program that reads the picture back
    // (the first shader program a process builds also starts the driver's shader compiler).
    // Needs no scene, so it can run while the scene still loads; from any thread, which lets
    // go of the context on return. Optional: snapshot() makes whatever is missing. Fails as
    // snapshot() does without a device, for a zero or too large size, or when the GPU refuses.
    [[nodiscard]] Status prepareSnapshot(std::uint32_t width, std::uint32_t height, AntialiasingMode antialiasingMode);

    // With the caller's context current and its framebuffer bound: applies the scene's
    // animations at `time`, clears `viewport` to the background (transparent when none) and
    // draws. `encodeSrgb` writes display-ready colours (a window's framebuffer); off, linear
    // premultiplied colours (a floating-point target the caller resolves). Fails without a
    // scene, on a renderer made for a device, beyond kMaxDrawnPrimitives or kMaxDrawnCoverage
    // (nothing is drawn),
    // or when the shader program cannot be built.
    // The first call makes the process's allocator keep freed memory (up to 64 MiB at the
    // top of the heap) rather than hand it back: what one frame frees, the next one needs.
    [[nodiscard]] Status drawScene(double time, const Viewport& viewport, bool encodeSrgb = true);

    // drawScene() use: the opaque, display-ready colour (red, green, blue from 0 to 1) that the
    // caller shows where the picture is transparent or partly so (none: the caller shows
    // nothing under it). When nothing a frame draws lets it through partly, drawScene()
    // clears to it rather than to transparent, and the caller's pass that would put it under
    // the whole picture can be left out: the pixels come out the same.
    void setUnderlayColor(std::optional<std::array<float, 3>> color) { underlayColor_ = color; }
    // Whether the last drawScene() left every pixel opaque (the underlay colour cleared under
    // the picture, or an opaque background of the scene): nothing is left to put under it.
    bool drewOpaque() const { return drewOpaque_; }

    // With the caller's context current (drawScene() use): makes the GPU objects that
    // drawing the scene at `time` needs (meshes, textures a mipmap level at a time, shader
    // programs) until `budget` has passed, so that a view can spread a large scene's upload
    // over several turns of its event loop. Returns the share of the scene's elements that
    // are ready: 1 once drawScene() has nothing more to make. Fails as drawScene() does.
    // The pixels of an uploaded image leave the CPU (they are read back from the GPU should
    // the textures go while the scene still lives).
    [[nodiscard]] Result<double> prepareScene(double time, std::chrono::nanoseconds budget);

    // drawScene() use: with a factory of contexts that share objects with the caller's (see
    // UploadContext.h), the storage of the scene's textures is made on a worker thread, so
    // that the caller's thread only fills it and no step of prepareScene() waits on the
    // driver's allocation of a large texture. Without one (the default) everything is
    // made in the caller's context.
    // A second worker, in another context of the factory's, draws (while prepareScene()
    // uploads a scene) each combination of shader program and states that the scene's
    // first drawing will use, into a small target of its own with the caller's framebuffer
    // formats (nothing of it is shown): a driver that compiles its code per combination and
    // keeps it in its shader cache then finds it there at drawScene() instead of compiling
    // it on the caller's thread. The drawing never waits for it.
    void setUploadContextFactory(UploadContextFactory factory);
    // drawScene() use: samples per pixel of the caller's framebuffer (0 or 1: not
    // multisampled), which has 8-bit RGBA colour and a 24-bit depth, 8-bit stencil buffer.
    void setFramebufferSamples(int samples);

    // Frees every GPU object the renderer made in the current context (drawScene() use).
    void releaseGpuResources();

private:
    struct Gpu;
    [[nodiscard]] Status drawInto(double time, const Viewport& viewport, bool encodeSrgb,
                                  const std::optional<std::array<float, 3>>& underlay);
    // Makes the GPU state, and drops the resources of a scene no longer set.
    void useSceneResources();
    // A snapshot's context, made on first use.
    [[nodiscard]] Status makeSnapshotContext();
    // With the context current: the GPU state and the off-screen picture for that size and mode.
    [[nodiscard]] Status prepareSnapshotTarget(std::uint32_t width, std::uint32_t height,
                                               AntialiasingMode antialiasingMode);

    std::shared_ptr<Device> device_;
    std::shared_ptr<scenegraph::Scene> scene_;
    const scenegraph::Scene* drawnScene_ = nullptr;  // whose resources the GPU state holds
    const scenegraph::Scene* preparedScene_ = nullptr;  // the last scene prepareScene() finished
    bool trimAfterDrawing_ = false;                      // the next drawing is that scene's first
    std::shared_ptr<scenegraph::Node> pointOfView_;
    bool autoenablesDefaultLighting_ = false;
    bool jitteringEnabled_ = false;
    UploadContextFactory uploadContextFactory_;
    int framebufferSamples_ = 0;
    std::optional<std::array<float, 3>> underlayColor_;
    bool drewOpaque_ = false;
    std::unique_ptr<GlContext> context_;
    std::unique_ptr<Gpu> gpu_;
};

}  // namespace orvalis::render
