#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "RenderTestScenes.h"
#include "platform/render/internal/FrameBuilder.h"
#include "platform/render/internal/GlHandle.h"
#include "platform/render/internal/SceneDrawer.h"
#include "platform/render/internal/ShaderWarmUp.h"
#include "platform/render/Renderer.h"
#include "platform/render/UnderlayShader.h"
#include "support/AddressSanitizer.h"

namespace orvalis::render {
namespace {

using namespace orvalis::render::test;

// The drawing thread's context of every test here, current for the test's length.
class DrawScene : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = Device::systemDefault();
        if (!device_) GTEST_SKIP() << "no EGL device with OpenGL 3.3 here";
        context_ = device_->makeContext();
        ASSERT_TRUE(context_);
        current_ = std::make_unique<ScopedCurrentContext>(*context_);
        ASSERT_TRUE(current_->ok());
    }
    void TearDown() override {
        current_.reset();
        context_.reset();
    }

    std::shared_ptr<Device> device_;
    std::unique_ptr<GlContext> context_;
    std::unique_ptr<ScopedCurrentContext> current_;
};

// The interactive path: the caller's context and framebuffer, a viewport inside it.
TEST_F(DrawScene, DrawsIntoTheCallersFramebufferInsideTheViewportOnly) {
    GlTexture color = makeTexture();
    glBindTexture(GL_TEXTURE_2D, color.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 48, 48, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GlRenderbuffer depth = makeRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, depth.get());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 48, 48);
    GlFramebuffer framebuffer = makeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.get(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.get());
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0, 1, 0, 1);  // what lies outside the viewport
    glClear(GL_COLOR_BUFFER_BIT);

    auto scene = std::make_shared<scenegraph::Scene>();
    scene->background = Vec4{0.5, 0.5, 0.5, 1};
    auto camera = cameraNode(true, 2);
    add(scene->rootNode(), camera);
    add(scene->rootNode(), quadNode(unlitMaterial({1, 0, 0, 1})));
    {
        Renderer renderer;
        renderer.setScene(scene);
        renderer.setPointOfView(camera);
        ASSERT_TRUE(renderer.drawScene(0, {8, 8, 32, 32}, true).has_value());
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), framebuffer.get()) << "the caller's framebuffer stays bound";
        renderer.releaseGpuResources();
    }

    std::vector<std::uint8_t> pixels(48 * 48 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 48, 48, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto px = [&](int x, int y) { return pixels.data() + (y * 48 + x) * 4; };  // bottom-up rows
    EXPECT_EQ(px(24, 24)[0], 255) << "the quad in the middle of the viewport";
    EXPECT_EQ(px(24, 24)[1], 0);
    EXPECT_EQ(px(9, 9)[0], linearToSrgb8(0.5)) << "the background, sRGB-encoded for display";
    EXPECT_EQ(px(2, 2)[1], 255) << "outside the viewport nothing changes";
    EXPECT_EQ(px(2, 2)[0], 0);
    EXPECT_EQ(px(45, 45)[1], 255);
}

// An upload context of the test's own: an EGL context that shares objects with the one
// current on the test's thread, made on the renderer's worker thread.
class SharedEglContext : public UploadContext {
public:
    SharedEglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~SharedEglContext() override { eglDestroyContext(display_, context_); }
    bool makeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
    void doneCurrent() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

private:
    EGLDisplay display_;
    EGLContext context_;
};

// Contexts sharing with the calling thread's current one; `made` counts those made.
UploadContextFactory sharedContexts(std::atomic<int>& made) {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext share = eglGetCurrentContext();
    return [display, share, &made]() -> std::unique_ptr<UploadContext> {
        eglBindAPI(EGL_OPENGL_API);
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                           EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) config = nullptr;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        EGLContext context = eglCreateContext(display, config ? config : EGL_NO_CONFIG_KHR, share, attributes);
        if (context == EGL_NO_CONTEXT) return nullptr;
        ++made;
        return std::make_unique<SharedEglContext>(display, context);
    };
}

// A 64 x 64 colour target bound as the framebuffer, with depth.
class Target {
public:
    static constexpr int kSide = 64;
    Target() {
        glBindTexture(GL_TEXTURE_2D, color_.get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_.get());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSide, kSide);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_.get(), 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.get());
    }
    ~Target() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
    std::vector<std::uint8_t> pixels() const {
        std::vector<std::uint8_t> pixels(kSide * kSide * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

private:
    GlTexture color_ = makeTexture();
    GlRenderbuffer depth_ = makeRenderbuffer();
    GlFramebuffer framebuffer_ = makeFramebuffer();
};

// Textures whose storage is made on a worker thread, in a context sharing with the drawing
// one, draw the same picture as textures made by the drawing thread alone.
class WorkerUploadTest : public DrawScene {
protected:
    void SetUp() override {
        DrawScene::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;

        // One image seen two ways (sRGB and linear): two textures, each minified, so every
        // mipmap level made counts in the picture.
        image_ = std::make_shared<RasterImage>(256, 192);
        for (std::uint32_t y = 0; y < image_->height; ++y)
            for (std::uint32_t x = 0; x < image_->width; ++x) {
                std::uint8_t* p = image_->pixels.data() + (static_cast<std::size_t>(y) * image_->width + x) * 4;
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y * 3);
                p[2] = static_cast<std::uint8_t>((x / 8 + y / 8) % 2 ? 230 : 20);
                p[3] = 255;
            }
        original_ = image_->pixels;
        scene_ = std::make_shared<scenegraph::Scene>();
        camera_ = cameraNode(true, 2);
        add(scene_->rootNode(), camera_);
        for (const bool sRGB : {true, false}) {
            auto material = unlitMaterial({1, 1, 1, 1});
            material->baseColorTexture.image = image_;
            material->baseColorTexture.sRGB = sRGB;
            add(scene_->rootNode(), quadNode(material, 0.5, {sRGB ? -0.5 : 0.5, 0, 0}));
        }
    }
    // The picture the renderer draws with `factory`; `sliced` uploads through prepareScene()
    // with no time per call first, as a window does.
    std::vector<std::uint8_t> draw(const UploadContextFactory& factory, bool sliced) {
        Target target;
        Renderer renderer;
        renderer.setScene(scene_);
        renderer.setPointOfView(camera_);
        renderer.setUploadContextFactory(factory);
        if (sliced) {
            for (int call = 0; call < 100000; ++call) {
                const auto share = renderer.prepareScene(0, std::chrono::nanoseconds(0));
                EXPECT_TRUE(share.has_value());
                if (!share || *share >= 1) break;
            }
        }
        EXPECT_TRUE(renderer.drawScene(0, {0, 0, Target::kSide, Target::kSide}, true).has_value());
        auto pixels = target.pixels();
        renderer.releaseGpuResources();
        return pixels;
    }

    std::shared_ptr<RasterImage> image_;
    PixelBuffer original_;
    std::shared_ptr<scenegraph::Scene> scene_;
    std::shared_ptr<scenegraph::Node> camera_;
};

TEST_F(WorkerUploadTest, TexturesMadeOnTheWorkerDrawTheSamePicture) {
    const auto reference = draw(nullptr, true);
    // The two quads show their textures: different from each other and from the background.
    const auto px = [&](const std::vector<std::uint8_t>& pixels, int x, int y) {
        return std::vector<std::uint8_t>(pixels.begin() + (y * Target::kSide + x) * 4,
                                         pixels.begin() + (y * Target::kSide + x) * 4 + 4);
    };
    ASSERT_NE(px(reference, 16, 32), px(reference, 48, 32));
    ASSERT_EQ(px(reference, 16, 32)[3], 255);

    struct Case {
        const char* name;
        bool worker;
        bool contextRefused;
        bool sliced;
        int contexts;  // made by the workers: the sliced upload also starts the warm-up's
    };
    const Case cases[] = {
        {"worker, sliced upload", true, false, true, 2},
        {"worker, whole upload at the drawing", true, false, false, 1},
        {"worker without a context, sliced upload", true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> made{0};
        UploadContextFactory factory = sharedContexts(made);
        if (c.contextRefused) factory = [] { return std::unique_ptr<UploadContext>(); };
        EXPECT_TRUE(draw(factory, c.sliced) == reference) << "the picture differs";
        if (!c.contextRefused) {
            EXPECT_EQ(made.load(), c.contexts) << "each worker makes one context of its own";
        }
        EXPECT_TRUE(image_->pixels == original_) << "the pixels did not come back unchanged";
    }
}

// A renderer that lets go of its textures while the worker still makes their storage (a
// window closed during its upload) keeps the images whole, and uploads them again later.
TEST_F(WorkerUploadTest, AnUploadCutShortKeepsTheImagesAndStartsAgain) {
    const auto reference = draw(nullptr, true);
    std::atomic<int> made{0};
    Target target;
    Renderer renderer;
    renderer.setScene(scene_);
    renderer.setPointOfView(camera_);
    renderer.setUploadContextFactory(sharedContexts(made));
    for (int cut = 0; cut < 3; ++cut) {
        SCOPED_TRACE(cut);
        // A first call asks for the storage; the next ones may fill a level or part of one.
        for (int call = 0; call <= cut * 4; ++call) {
            const auto share = renderer.prepareScene(0, std::chrono::nanoseconds(0));
            ASSERT_TRUE(share.has_value());
            EXPECT_LT(*share, 1.0);
        }
        renderer.releaseGpuResources();
        EXPECT_TRUE(image_->pixels == original_) << "an upload cut short changed its image";
    }
    ASSERT_TRUE(renderer.drawScene(0, {0, 0, Target::kSide, Target::kSide}, true).has_value());
    EXPECT_TRUE(target.pixels() == reference) << "the picture differs after the cut uploads";
    renderer.releaseGpuResources();
    EXPECT_TRUE(image_->pixels == original_);
}

// A renderer whose scene goes with it (a window closing) reads no texture back from the GPU:
// an image that only the renderer still holds, through its meshes or its textures, goes
// with them, its pixels given up at the upload.
TEST_F(DrawScene, ARendererThatGoesWithItsSceneReadsNoTextureBack) {
    std::optional<std::size_t> pixelsWhenFreed;
    {
        Target target;
        Renderer renderer;
        {
            auto image = std::shared_ptr<RasterImage>(new RasterImage(64, 64), [&](RasterImage* freed) {
                pixelsWhenFreed = freed->pixels.size();
                delete freed;
            });
            std::fill(image->pixels.begin(), image->pixels.end(), std::uint8_t{200});
            auto material = unlitMaterial({1, 1, 1, 1});
            material->baseColorTexture.image = image;
            auto scene = std::make_shared<scenegraph::Scene>();
            auto camera = cameraNode(true, 2);
            add(scene->rootNode(), camera);
            add(scene->rootNode(), quadNode(material));
            renderer.setScene(scene);
            renderer.setPointOfView(camera);
            ASSERT_TRUE(renderer.drawScene(0, {0, 0, Target::kSide, Target::kSide}, true).has_value());
            ASSERT_TRUE(image->pixels.empty()) << "the drawing keeps the image's pixels only on the GPU";
            renderer.setScene(nullptr);
            renderer.setPointOfView(nullptr);
        }
        EXPECT_FALSE(pixelsWhenFreed.has_value()) << "the renderer still holds the image";
        renderer.releaseGpuResources();
    }
    ASSERT_TRUE(pixelsWhenFreed.has_value());
    EXPECT_EQ(*pixelsWhenFreed, 0u) << "the image's pixels were read back from the GPU as it went";
}

// What a window does under the picture: one opaque colour where the picture is transparent,
// blended under it (premultiplied "under") over the whole framebuffer.
class UnderlayPass {
public:
    UnderlayPass() {
        program_ = glCreateProgram();
        for (const auto& [type, source] :
             {std::pair{GL_VERTEX_SHADER, kUnderlayVertexShader}, std::pair{GL_FRAGMENT_SHADER, kUnderlayFragmentShader}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program_);
        glGenVertexArrays(1, &vao_);
    }
    ~UnderlayPass() {
        glDeleteProgram(program_);
        glDeleteVertexArrays(1, &vao_);
    }
    void draw(const std::array<float, 3>& color) const {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE);
        glUseProgram(program_);
        glUniform4f(glGetUniformLocation(program_, "u_color"), color[0], color[1], color[2], 1.0f);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_BLEND);
    }

private:
    GLuint program_ = 0;
    GLuint vao_ = 0;
};

// A framebuffer with 2 samples per pixel, as a window's, and its resolved pixels.
class MultisampledTarget {
public:
    static constexpr int kSize = 40;
    explicit MultisampledTarget(int width = kSize, int height = kSize) : width_(width), height_(height) {
        glBindRenderbuffer(GL_RENDERBUFFER, color_.get());
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, 2, GL_RGBA8, width_, height_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_.get());
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, 2, GL_DEPTH_COMPONENT24, width_, height_);
        glBindFramebuffer(GL_FRAMEBUFFER, samples_.get());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_.get());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.get());
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindRenderbuffer(GL_RENDERBUFFER, resolvedColor_.get());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolved_.get());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolvedColor_.get());
        complete_ = complete_ && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, samples_.get());
    }
    bool complete() const { return complete_; }
    std::vector<std::uint8_t> resolvedPixels() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, samples_.get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_.get());
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, resolved_.get());
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, samples_.get());
        return pixels;
    }

private:
    int width_, height_;
    GlRenderbuffer color_ = makeRenderbuffer(), depth_ = makeRenderbuffer(), resolvedColor_ = makeRenderbuffer();
    GlFramebuffer samples_ = makeFramebuffer(), resolved_ = makeFramebuffer();
    bool complete_ = false;
};

// Given the colour under the picture, the renderer clears to it instead of transparent when
// nothing drawn can let it through partly, and the caller leaves out its pass under the
// picture: the pixels must be exactly those of the transparent clear with the pass.
TEST_F(DrawScene, ClearingToTheUnderlayGivesTheSamePixelsAsThePassUnderThePicture) {
    MultisampledTarget target;
    ASSERT_TRUE(target.complete());
    const UnderlayPass underlay;
    const std::array<float, 3> under{40 / 255.0f, 90 / 255.0f, 160 / 255.0f};

    struct Case {
        const char* name;
        std::optional<Vec4> background;
        scenegraph::AlphaMode alphaMode;
        double alpha;
        bool opaque;  // whether the renderer can leave the caller's pass out
    };
    const Case cases[] = {
        {"no background, an opaque element", std::nullopt, scenegraph::AlphaMode::Opaque, 1, true},
        {"no background, a masked element", std::nullopt, scenegraph::AlphaMode::Mask, 0.8, true},
        {"no background, a blended element", std::nullopt, scenegraph::AlphaMode::Blend, 0.5, false},
        {"a translucent background", Vec4{1, 1, 1, 0.5}, scenegraph::AlphaMode::Opaque, 1, false},
        {"an opaque background and a blended element", Vec4{0.2, 0.3, 0.4, 1}, scenegraph::AlphaMode::Blend, 0.5,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = std::make_shared<scenegraph::Scene>();
        scene->background = c.background;
        auto camera = cameraNode(false, 60);
        add(scene->rootNode(), camera);
        auto material = litMaterial({0.9, 0.4, 0.1, c.alpha}, 0.3, 0.5);
        material->alphaMode = c.alphaMode;
        // Turned, so that its edges cross pixels and samples differ within them.
        auto quad = quadNode(material);
        quad->setOrientation(scenegraph::Quat::fromAxisAngle({0.3, 0.2, 1}, 0.5));
        add(scene->rootNode(), quad);

        Renderer renderer;
        renderer.setScene(scene);
        renderer.setPointOfView(camera);
        renderer.setAutoenablesDefaultLighting(true);
        const Viewport viewport{0, 0, MultisampledTarget::kSize, MultisampledTarget::kSize};

        // As before: transparent clear, then the pass under the picture.
        ASSERT_TRUE(renderer.drawScene(0, viewport, true).has_value());
        EXPECT_EQ(renderer.drewOpaque(), c.background && c.background->w >= 1);
        underlay.draw(under);
        const auto expected = target.resolvedPixels();

        renderer.setUnderlayColor(under);
        ASSERT_TRUE(renderer.drawScene(0, viewport, true).has_value());
        EXPECT_EQ(renderer.drewOpaque(), c.opaque);
        if (!renderer.drewOpaque()) underlay.draw(under);
        const auto actual = target.resolvedPixels();

        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) differing += expected[i] != actual[i];
        EXPECT_EQ(differing, 0u);
        // The case shows what it means to: the element and the colour under it both show.
        const std::size_t middle = (MultisampledTarget::kSize / 2 * MultisampledTarget::kSize +
                                    MultisampledTarget::kSize / 2) * 4;
        EXPECT_NE(actual[middle], expected[0]);
        renderer.releaseGpuResources();
    }
}

// A dense mesh drawn again and again into a window-sized multisampled framebuffer, as while
// the user turns the model: the memory a frame needs on the CPU (a software rasterizer's
// binned triangles, tens of megabytes here) must stay with the process from one frame to the
// next. Handed back to the system after every frame, each frame faults every page of it in
// anew, which costs more than drawing the triangles.
TEST_F(DrawScene, AFrameDrawnAgainFindsTheMemoryOfTheFrameBefore) {
#ifdef TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's allocator replaces the one whose trimming this checks";
#endif
    constexpr int kWidth = 800, kHeight = 600;
    MultisampledTarget target(kWidth, kHeight);
    ASSERT_TRUE(target.complete());

    // A grid of 320 x 320 squares (204,800 triangles of a few pixels each) filling the view.
    constexpr int kCells = 320;
    scenegraph::GeometryElement grid;
    grid.positions.components = 3;
    grid.normals.components = 3;
    for (int y = 0; y <= kCells; ++y) {
        for (int x = 0; x <= kCells; ++x) {
            const float u = static_cast<float>(x) / kCells * 6 - 3, v = static_cast<float>(y) / kCells * 6 - 3;
            grid.positions.data.insert(grid.positions.data.end(), {u, v, 0.1f * std::sin(u * 7) * std::cos(v * 5)});
            grid.normals.data.insert(grid.normals.data.end(), {0, 0, 1});
        }
    }
    for (std::uint32_t y = 0; y < kCells; ++y) {
        for (std::uint32_t x = 0; x < kCells; ++x) {
            const std::uint32_t corner = y * (kCells + 1) + x, above = corner + kCells + 1;
            grid.indices.insert(grid.indices.end(), {corner, corner + 1, above + 1, corner, above + 1, above});
        }
    }
    auto scene = std::make_shared<scenegraph::Scene>();
    auto camera = cameraNode(false, 60);
    add(scene->rootNode(), camera);
    auto node = scenegraph::Node::make("grid");
    node->setGeometry(geometryOf(std::move(grid), litMaterial({0.8, 0.8, 0.8, 1}, 0.2, 0.5)));
    node->setOrientation(scenegraph::Quat::fromAxisAngle({0.3, 0.2, 1}, 0.4));
    add(scene->rootNode(), node);

    Renderer renderer;
    renderer.setScene(scene);
    renderer.setPointOfView(camera);
    renderer.setAutoenablesDefaultLighting(true);
    const Viewport viewport{0, 0, kWidth, kHeight};
    const auto pageFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    // The first frame makes the GPU objects and the driver's buffers.
    ASSERT_TRUE(renderer.drawScene(0, viewport, true).has_value());
    glFinish();
    constexpr int kFrames = 3;
    const long before = pageFaults();
    for (int frame = 0; frame < kFrames; ++frame) {
        ASSERT_TRUE(renderer.drawScene(0, viewport, true).has_value());
        glFinish();
    }
    const long perFrame = (pageFaults() - before) / kFrames;
    // A few hundred kilobytes of new pages a frame at most, against tens of megabytes.
    EXPECT_LT(perFrame, 256) << perFrame << " pages faulted in per frame";
    // The frame showed the grid: the middle is lit, not the transparent clear.
    const auto pixels = target.resolvedPixels();
    const std::size_t middle = (static_cast<std::size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
    EXPECT_EQ(pixels[middle + 3], 255);
    EXPECT_GT(pixels[middle], 0);
    renderer.releaseGpuResources();
}

// Waits until `worker` has drawn `count` warm-ups; false if it has not after a minute (a
// bound for a broken worker, not a measure of speed).
bool waitForWarmUps(TextureStorageWorker& worker, std::uint64_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (worker.warmUpsDrawn() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The worker draws the frame's combinations of program and states (one per texture format
// here: the two quads sample one image as sRGB and as linear) on stand-ins of its own: the
// frame the drawing thread draws afterwards has the same pixels as one drawn without them,
// single-sampled or multisampled, and without a worker context nothing is warmed up.
TEST_F(WorkerUploadTest, AFrameWarmedUpOnTheWorkerDrawsTheSamePicture) {
    struct Case {
        const char* name;
        int samples;
        bool contextRefused;
    };
    const Case cases[] = {
        {"single-sampled", 0, false},
        {"multisampled", 2, false},
        {"worker without a context", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame frame = buildFrame(*scene_, camera_.get(), false, 1.0);
        const auto draw = [&](const UploadContextFactory& factory) {
            MultisampledTarget multisampled(Target::kSide, Target::kSide);
            std::optional<Target> single;
            if (c.samples == 0) single.emplace();
            SceneDrawer drawer;
            drawer.setFramebufferSamples(c.samples);
            drawer.setUploadContextFactory(factory);
            for (int call = 0; call < 100000; ++call)
                if (drawer.prepare(frame, SceneDrawer::Clock::now()).done) break;
            if (factory && !c.contextRefused) {
                EXPECT_TRUE(waitForWarmUps(*drawer.warmUpWorker(), 2)) << "the warm-ups were not drawn";
            }
            EXPECT_TRUE(drawer.draw(frame, {0, 0, Target::kSide, Target::kSide}, true).has_value());
            if (factory && c.contextRefused) {
                EXPECT_EQ(drawer.warmUpWorker()->warmUpsDrawn(), 0u);
            }
            return single ? single->pixels() : multisampled.resolvedPixels();
        };
        const auto reference = draw(nullptr);
        std::atomic<int> made{0};
        UploadContextFactory factory = sharedContexts(made);
        if (c.contextRefused) factory = [] { return std::unique_ptr<UploadContext>(); };
        EXPECT_TRUE(draw(factory) == reference) << "the picture differs";
        EXPECT_TRUE(image_->pixels == original_) << "the pixels did not come back unchanged";
    }
}

// Every kind of combination the scene's drawing makes gets its stand-ins and is drawn
// without an OpenGL error, leaving nothing of its own bound.
TEST_F(DrawScene, AWarmUpDrawsEveryKindOfCombination) {
    const auto texture = [](GLenum format, bool potWidth, bool potHeight, bool mipmapped, GLint wrap, GLint filter) {
        WarmUpTexture t;
        t.format = format;
        t.powerOfTwoWidth = potWidth;
        t.powerOfTwoHeight = potHeight;
        t.mipmapped = mipmapped;
        t.wrapS = t.wrapT = wrap;
        t.minFilter = filter;
        t.magFilter = filter == GL_NEAREST || filter == GL_NEAREST_MIPMAP_NEAREST ? GL_NEAREST : GL_LINEAR;
        return t;
    };
    const unsigned allAttributes = 0x3f;
    struct Case {
        const char* name;
        std::function<void(WarmUpDraw&)> set;
    };
    const Case cases[] = {
        {"lit, untextured, indexed triangles", [](WarmUpDraw& d) {
             d.variant.lightCount = 1;
             d.attributeArrays = 1u << kAttributePosition | 1u << kAttributeNormal;
             d.indexed = true;
             d.culled = true;
         }},
        {"unlit points without normals", [](WarmUpDraw& d) {
             d.variant.unlit = true;
             d.attributeArrays = 1u << kAttributePosition;
             d.mode = GL_POINTS;
         }},
        {"blended, mirrored, instanced, every attribute", [&](WarmUpDraw& d) {
             d.variant.lightCount = kMaxLights;
             d.attributeArrays = allAttributes;
             d.instanced = true;
             d.blended = true;
             d.culled = true;
             d.mirrored = true;
         }},
        {"every texture slot, of every shape", [&](WarmUpDraw& d) {
             d.variant.textures = (1u << kTextureSlotCount) - 1;
             d.variant.lightCount = 2;
             d.attributeArrays = allAttributes;
             d.indexed = true;
             d.textures[kUnitBaseColor] = texture(GL_SRGB8_ALPHA8, false, true, true, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR);
             d.textures[kUnitMetallicRoughness] = texture(GL_RGBA8, true, true, false, GL_CLAMP_TO_EDGE, GL_NEAREST);
             d.textures[kUnitNormal] = texture(GL_RGBA8, true, false, true, GL_MIRRORED_REPEAT, GL_NEAREST_MIPMAP_NEAREST);
             d.textures[kUnitOcclusion] = texture(GL_RGBA8, false, false, true, GL_REPEAT, GL_LINEAR);
             d.textures[kUnitEmissive] = texture(GL_SRGB8_ALPHA8, true, true, true, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST);
         }},
        {"multisampled, then resolved", [](WarmUpDraw& d) {
             d.samples = 4;
             d.attributeArrays = 1u << kAttributePosition | 1u << kAttributeNormal | 1u << kAttributeTexcoord0;
             d.indexed = true;
         }},
    };
    ShaderWarmUp warmUp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarmUpDraw draw;
        c.set(draw);
        if (draw.samples > device_->maxSamples()) continue;
        while (glGetError() != GL_NO_ERROR) {
        }
        EXPECT_TRUE(warmUp.draw(draw));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GLint bound = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0) << "its framebuffer stays bound";
        glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
        EXPECT_EQ(bound, 0) << "its program stays bound";
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(bound, 0) << "its vertex array stays bound";
    }
}

// An upload context that reports, as the worker lets go of it (the worker's last step
// before its thread ends, while the worker's destructor waits for it), how many warm-ups
// the worker had drawn.
class ObservedContext : public UploadContext {
public:
    ObservedContext(std::unique_ptr<UploadContext> context, std::function<void()> released)
        : context_(std::move(context)), released_(std::move(released)) {}
    ~ObservedContext() override { released_(); }
    bool makeCurrent() override { return context_->makeCurrent(); }
    void doneCurrent() override { context_->doneCurrent(); }

private:
    std::unique_ptr<UploadContext> context_;
    std::function<void()> released_;
};

// Warm-ups of a scene no longer shown are dropped, and a worker going away (a window
// closing) stops after the warm-up under way instead of drawing those still queued.
TEST_F(DrawScene, AWorkerStopsBetweenWarmUps) {
    std::atomic<int> made{0};
    const UploadContextFactory shared = sharedContexts(made);
    std::atomic<std::uint64_t> drawnAtEnd{0};
    TextureStorageWorker* observed = nullptr;
    auto worker = std::make_unique<TextureStorageWorker>([&]() -> std::unique_ptr<UploadContext> {
        auto context = shared();
        if (!context) return nullptr;
        return std::make_unique<ObservedContext>(std::move(context), [&] { drawnAtEnd = observed->warmUpsDrawn(); });
    });
    observed = worker.get();
    // Combinations the driver has not compiled yet: each light count is a program of its own.
    const auto queue = [&](bool unlit) {
        for (int lights = 0; lights <= kMaxLights; ++lights) {
            WarmUpDraw draw;
            draw.variant.unlit = unlit;
            draw.variant.lightCount = lights;
            draw.attributeArrays = 1u << kAttributePosition | 1u << kAttributeNormal;
            worker->warmUp(draw);
        }
    };
    constexpr std::uint64_t kQueued = kMaxLights + 1;

    queue(false);
    ASSERT_TRUE(waitForWarmUps(*worker, 1));
    const std::uint64_t drawnBeforeDrop = worker->warmUpsDrawn();
    const auto dropped = worker->dropWarmUps();
    // The one under way (and one begun since the count was read) are not dropped.
    EXPECT_GE(dropped.size() + drawnBeforeDrop + 2, kQueued);
    EXPECT_LE(dropped.size() + drawnBeforeDrop, kQueued);

    queue(true);
    const std::uint64_t afterDrop = kQueued - dropped.size();
    ASSERT_TRUE(waitForWarmUps(*worker, afterDrop + 1));
    const std::uint64_t drawnBeforeClose = worker->warmUpsDrawn();
    worker.reset();
    EXPECT_LE(drawnAtEnd.load(), drawnBeforeClose + 2) << "the worker drew the queued warm-ups before it stopped";
    EXPECT_LT(drawnAtEnd.load(), afterDrop + kQueued);
}

}  // namespace
}  // namespace orvalis::render
