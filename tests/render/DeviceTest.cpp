#include <gtest/gtest.h>

#include "platform/render/Device.h"
#include "support/TestSupport.h"

namespace orvalis::render {
namespace {

TEST(Device, SystemDefaultMakesContextsThatBecomeCurrent) {
    auto device = Device::systemDefault();
    if (!device) GTEST_SKIP() << "no EGL device with OpenGL 3.3 here";
    EXPECT_EQ(device, Device::systemDefault()) << "one device per process";
    EXPECT_GE(device->maxSamples(), 1);

    auto first = device->makeContext();
    auto second = device->makeContext();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    ASSERT_TRUE(first->makeCurrent());
    EXPECT_TRUE(first->isCurrent());
    {
        ScopedCurrentContext scoped(*second);
        ASSERT_TRUE(scoped.ok());
        EXPECT_TRUE(second->isCurrent());
        EXPECT_FALSE(first->isCurrent());
    }
    EXPECT_TRUE(first->isCurrent()) << "the context current before is restored";
    first->release();
    EXPECT_FALSE(first->isCurrent());
}

TEST(Device, TestsCanTurnTheDeviceOff) {
    Device::setSystemDefaultDisabledForTesting(true);
    EXPECT_EQ(Device::systemDefault(), nullptr);
    Device::setSystemDefaultDisabledForTesting(false);
    {
        orvalis::test::ScopedEnv env("ORVALIS_RENDER_DEVICE", "none");
        EXPECT_EQ(Device::systemDefault(), nullptr);
    }
}

}  // namespace
}  // namespace orvalis::render
