#include "platform/render/Renderer.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <malloc.h>

#include "platform/render/internal/GlFunctions.h"

#include "platform/render/internal/FrameBuilder.h"
#include "platform/render/internal/OffscreenTarget.h"
#include "platform/render/internal/SceneDrawer.h"

namespace orvalis::render {
namespace {

// Free memory at the top of the heap that the allocator keeps for the process.
constexpr int kKeptFreeHeap = 64 * 1024 * 1024;

// While a view draws frame after frame, the memory a frame needs on the CPU (a software
// rasterizer bins a large mesh into tens of megabytes) is freed at the end of each frame
// and taken again by the next. Above the allocator's trim threshold (128 KiB unless glibc
// has raised it) it goes back to the system every frame and each page of it is faulted in
// anew the next, which costs more than the drawing; kept, it is found again. An explicit
// malloc_trim() still gives everything back.
void keepFrameMemory() {
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap); });
}

}  // namespace

struct Renderer::Gpu {
    SceneDrawer drawer;
    OffscreenTarget target;
};

Renderer::Renderer(std::shared_ptr<Device> device) : device_(std::move(device)) {}

Renderer::~Renderer() {
    if (!gpu_) return;
    if (context_) {
        ScopedCurrentContext current(*context_);
        if (current.ok()) {
            gpu_.reset();
        } else {
            // Without the context current the names cannot be deleted; they go with the context.
            (void)gpu_.release();
        }
    } else {
        gpu_.reset();  // the caller's context is current, as the class requires
    }
}

void Renderer::setScene(std::shared_ptr<scenegraph::Scene> scene) {
    scene_ = std::move(scene);
    // An off-screen renderer can reach its context, so the old scene's objects go now; a
    // renderer in a caller's context frees them at its next drawing.
    if (context_ && gpu_ && drawnScene_ && drawnScene_ != scene_.get()) {
        ScopedCurrentContext current(*context_);
        if (current.ok()) {
            gpu_->drawer.clearResources();
            drawnScene_ = nullptr;
        }
    }
}

void Renderer::releaseGpuResources() {
    if (context_) {
        ScopedCurrentContext current(*context_);
        if (current.ok()) gpu_.reset();
        drawnScene_ = nullptr;
        return;
    }
    gpu_.reset();
    drawnScene_ = nullptr;
}

void Renderer::setUploadContextFactory(UploadContextFactory factory) {
    uploadContextFactory_ = std::move(factory);
    if (gpu_ && !device_) gpu_->drawer.setUploadContextFactory(uploadContextFactory_);
}

void Renderer::setFramebufferSamples(int samples) {
    framebufferSamples_ = samples > 1 ? samples : 0;
    if (gpu_) gpu_->drawer.setFramebufferSamples(framebufferSamples_);
}

void Renderer::useSceneResources() {
    if (!gpu_) {
        gpu_ = std::make_unique<Gpu>();
        gpu_->drawer.setFramebufferSamples(framebufferSamples_);
        // A window's renderer is the one reader of its scene's pixels once they are
        // uploaded; snapshots share scenes with nobody's window but keep them anyway.
        gpu_->drawer.resources().textures().setReleasesUploadedPixels(!device_);
        if (!device_) gpu_->drawer.setUploadContextFactory(uploadContextFactory_);
    }
    if (drawnScene_ != scene_.get()) {
        gpu_->drawer.clearResources();
        drawnScene_ = scene_.get();
    }
}

Result<double> Renderer::prepareScene(double time, std::chrono::nanoseconds budget) {
    if (device_) return fail(kRenderErrorDomain, kRenderDrawsOnlyThroughSnapshots,
                             "a renderer made for a device draws only through snapshots");
    if (!scene_) return fail(kRenderErrorDomain, kRenderNoScene, "the renderer has no scene");
    // The upload may come before the view's first drawing: the functions it calls are found
    // here as well.
    if (!loadGlFunctions())
        return fail(kRenderErrorDomain, kRenderNoContext, "the OpenGL functions could not be found through EGL");
    const auto deadline = SceneDrawer::Clock::now() + budget;
    useSceneResources();
    scene_->applyAnimations(time);
    const Frame frame = buildFrame(*scene_, pointOfView_.get(), autoenablesDefaultLighting_, 1.0);
    const auto preparation = gpu_->drawer.prepare(frame, deadline);
    if (preparation.error) return fail(*preparation.error);
    if (!preparation.done) return std::min(preparation.fraction, 0.999);
    if (preparedScene_ != scene_.get()) {
        preparedScene_ = scene_.get();
        trimAfterDrawing_ = true;
    }
    return 1.0;
}

Status Renderer::drawInto(double time, const Viewport& viewport, bool encodeSrgb,
                          const std::optional<std::array<float, 3>>& underlay) {
    useSceneResources();
    scene_->applyAnimations(time);
    const double aspect = viewport.height > 0 ? static_cast<double>(viewport.width) / viewport.height : 1.0;
    const Frame frame = buildFrame(*scene_, pointOfView_.get(), autoenablesDefaultLighting_, aspect);
    if (const std::uint64_t primitives = drawnPrimitiveCount(frame); primitives > kMaxDrawnPrimitives)
        return fail(kRenderErrorDomain, kRenderTooManyPrimitives,
                    "the scene would draw " + std::to_string(primitives) + " points, lines and triangles, more than the " +
                        std::to_string(kMaxDrawnPrimitives) + " one drawing may make");
    if (const double coverage = drawnCoverage(frame); coverage > kMaxDrawnCoverage)
        return fail(kRenderErrorDomain, kRenderTooMuchCoverage,
                    "the scene would cover the picture " + std::to_string(static_cast<std::uint64_t>(coverage)) +
                        " times over, more than the " + std::to_string(static_cast<std::uint64_t>(kMaxDrawnCoverage)) +
                        " one drawing may");
    return gpu_->drawer.draw(frame, viewport, encodeSrgb, underlay);
}

Status Renderer::drawScene(double time, const Viewport& viewport, bool encodeSrgb) {
    drewOpaque_ = false;
    if (device_) return fail(kRenderErrorDomain, kRenderDrawsOnlyThroughSnapshots,
                             "a renderer made for a device draws only through snapshots");
    if (!scene_) return fail(kRenderErrorDomain, kRenderNoScene, "the renderer has no scene");
    if (viewport.width <= 0 || viewport.height <= 0) return {};
    if (!loadGlFunctions())
        return fail(kRenderErrorDomain, kRenderNoContext, "the OpenGL functions could not be found through EGL");
    keepFrameMemory();
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    auto drawn = drawInto(time, viewport, encodeSrgb, underlayColor_);
    drewOpaque_ = drawn && gpu_->drawer.drewOpaque();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    if (trimAfterDrawing_) {
        trimAfterDrawing_ = false;
        // The uploaded pixels were given back, and the driver let go of its staging copies
        // at the first drawing; the allocator keeps such blocks (those of the decoding
        // threads too) unless told to hand them to the system, and the memory stays resident.
        malloc_trim(0);
    }
    return drawn;
}

Status Renderer::makeSnapshotContext() {
    if (context_) return {};
    context_ = device_->makeContext();
    if (!context_) return fail(kRenderErrorDomain, kRenderNoContext, "the GPU refused an OpenGL context");
    return {};
}

Status Renderer::prepareSnapshotTarget(std::uint32_t width, std::uint32_t height, AntialiasingMode antialiasingMode) {
    if (!gpu_) gpu_ = std::make_unique<Gpu>();
    while (glGetError() != GL_NO_ERROR) {
    }
    const int samples = std::min(sampleCount(antialiasingMode), device_->maxSamples());
    return gpu_->target.prepare(width, height, samples);
}

Status Renderer::prepareSnapshot(std::uint32_t width, std::uint32_t height, AntialiasingMode antialiasingMode) {
    if (!device_) return fail(kRenderErrorDomain, kRenderNoDevice, "the renderer has no device to render on");
    if (width == 0 || height == 0) return fail(kRenderErrorDomain, kRenderEmptyImage,
                                               "an image needs a width and a height of at least 1 pixel");
    if (auto made = makeSnapshotContext(); !made) return made;
    ScopedCurrentContext current(*context_);
    if (!current.ok()) return fail(kRenderErrorDomain, kRenderContextNotCurrent,
                                   "the renderer's OpenGL context cannot be made current");
    return prepareSnapshotTarget(width, height, antialiasingMode);
}

Result<RasterImage> Renderer::snapshot(double time, std::uint32_t width, std::uint32_t height,
                                       AntialiasingMode antialiasingMode) {
    if (!device_) return fail(kRenderErrorDomain, kRenderNoDevice, "the renderer has no device to render on");
    if (!scene_) return fail(kRenderErrorDomain, kRenderNoScene, "the renderer has no scene");
    if (width == 0 || height == 0) return fail(kRenderErrorDomain, kRenderEmptyImage,
                                               "an image needs a width and a height of at least 1 pixel");
    if (auto made = makeSnapshotContext(); !made) return fail(made.error());
    ScopedCurrentContext current(*context_);
    if (!current.ok()) return fail(kRenderErrorDomain, kRenderContextNotCurrent,
                                   "the renderer's OpenGL context cannot be made current");
    if (auto prepared = prepareSnapshotTarget(width, height, antialiasingMode); !prepared)
        return fail(prepared.error());
    gpu_->drawer.resources().textures().setSizeLimit(snapshotTextureSizeLimit(width, height));
    glBindFramebuffer(GL_FRAMEBUFFER, gpu_->target.drawFramebuffer());
    const Viewport viewport{0, 0, static_cast<int>(width), static_cast<int>(height)};
    if (auto drawn = drawInto(time, viewport, false, std::nullopt); !drawn) return fail(drawn.error());
    return gpu_->target.readImage();
}

}  // namespace orvalis::render
