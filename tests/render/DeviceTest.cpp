/*
 * Checks the process-wide render device. Device::systemDefault gives one shared device, or null
 * when there is no EGL device with OpenGL 3.3, and tests needing it skip rather than fail. Its
 * contexts can be made current, and ScopedCurrentContext restores the one current before. A
 * snapshot draws without loading window-system libraries. Tests can switch the device off by a
 * flag or by ORVALIS_RENDER_DEVICE set to "none".
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "RenderTestScenes.h"
#include "platform/render/Device.h"
#include "platform/render/Renderer.h"
#include "support/TestSupport.h"

namespace orvalis::render {
namespace {

TEST(Device, SystemDefaultMakesContextsThatBecomeCurrent) {
    auto device = Device::systemDefault();
    if (!device) GTEST_SKIP() << "no EGL device with OpenGL 3.3 here";
    // Comparing shared pointers checks identity: a second call must return the same object, not
    // merely an equal one.
    EXPECT_EQ(device, Device::systemDefault()) << "one device per process";
    EXPECT_GE(device->maxSamples(), 1);

    auto first = device->makeContext();
    auto second = device->makeContext();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    ASSERT_TRUE(first->makeCurrent());
    EXPECT_TRUE(first->isCurrent());
    {
        // Makes second current for this block only; leaving the block makes first current again,
        // as checked below.
        ScopedCurrentContext scoped(*second);
        ASSERT_TRUE(scoped.ok());
        EXPECT_TRUE(second->isCurrent());
        EXPECT_FALSE(first->isCurrent());
    }
    EXPECT_TRUE(first->isCurrent()) << "the context current before is restored";
    first->release();
    EXPECT_FALSE(first->isCurrent());
}

// A device draws through EGL alone: the window-system libraries (GLX, Xlib) that a general
// OpenGL loader brings along cost every thumbnail their loading and are never used here.
TEST(Device, DrawsWithoutLoadingWindowSystemLibraries) {
    auto device = Device::systemDefault();
    if (!device) GTEST_SKIP() << "no EGL device with OpenGL 3.3 here";
    auto scene = std::make_shared<scenegraph::Scene>();
    auto camera = test::cameraNode(true, 2);
    test::add(scene->rootNode(), camera);
    test::add(scene->rootNode(), test::quadNode(test::unlitMaterial({1, 0, 0, 1})));
    Renderer renderer(device);
    renderer.setScene(scene);
    renderer.setPointOfView(camera);
    // A 16 x 16 picture: pixel (8, 8) lies on the quad, whose unlit material {1, 0, 0, 1} gives a
    // red channel of 255.
    const auto picture = renderer.snapshot(0, 16, 16, AntialiasingMode::Multisampling4X);
    ASSERT_TRUE(picture.has_value()) << picture.error().message;
    EXPECT_EQ(picture->pixel(8, 8)[0], 255) << "the quad was drawn";
    // With RTLD_NOLOAD, dlopen returns null unless the library is already loaded, so this tests
    // presence without loading anything.
    for (const char* library : {"libGL.so.1", "libGLX.so.0", "libOpenGL.so.0", "libX11.so.6"})
        EXPECT_EQ(dlopen(library, RTLD_LAZY | RTLD_NOLOAD), nullptr) << library << " was loaded";
}

TEST(Device, TestsCanTurnTheDeviceOff) {
    Device::setSystemDefaultDisabledForTesting(true);
    EXPECT_EQ(Device::systemDefault(), nullptr);
    // The flag is turned back off so that the environment check below gets null for its own
    // reason.
    Device::setSystemDefaultDisabledForTesting(false);
    {
        orvalis::test::ScopedEnv env("ORVALIS_RENDER_DEVICE", "none");
        EXPECT_EQ(Device::systemDefault(), nullptr);
    }
}

}  // namespace
}  // namespace orvalis::render
