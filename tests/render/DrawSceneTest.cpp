#include <gtest/gtest.h>

#include "RenderTestScenes.h"
#include "platform/render/internal/GlHandle.h"
#include "platform/render/Renderer.h"

namespace orvalis::render {
namespace {

using namespace orvalis::render::test;

// The interactive path: the caller's context and framebuffer, a viewport inside it.
TEST(DrawScene, DrawsIntoTheCallersFramebufferInsideTheViewportOnly) {
    auto device = Device::systemDefault();
    if (!device) GTEST_SKIP() << "no EGL device with OpenGL 3.3 here";
    auto context = device->makeContext();
    ASSERT_TRUE(context);
    ScopedCurrentContext current(*context);
    ASSERT_TRUE(current.ok());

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

}  // namespace
}  // namespace orvalis::render
