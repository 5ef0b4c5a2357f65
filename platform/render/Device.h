#pragma once
// The render device: one EGL display without a window system (Mesa's surfaceless platform,
// else the first EGL device), on which each renderer makes its own OpenGL 3.3 core context.
// Thread-safe: contexts may be made from any thread; a context is then used by one thread
// at a time.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/render/GlContext.h"

namespace orvalis::render {

class Device {
public:
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The process's device, opened on first use and kept; none when EGL cannot make an
    // OpenGL 3.3 core context here, when the environment variable ORVALIS_RENDER_DEVICE is
    // "none", or while a test has turned devices off.
    static std::shared_ptr<Device> systemDefault();

    // Tests: makes systemDefault() answer none while `disabled` is true.
    static void setSystemDefaultDisabledForTesting(bool disabled);

    // A new context that shares nothing with others; none when EGL refuses one. The first
    // call hands out the context made while probing the display.
    [[nodiscard]] std::unique_ptr<GlContext> makeContext();

    // Largest sample count of a multisampled colour target (GL_MAX_SAMPLES).
    int maxSamples() const { return maxSamples_; }

private:
    Device() = default;
    static std::shared_ptr<Device> open();
    void* createContext();  // EGLContext or null

    void* display_ = nullptr;  // EGLDisplay
    void* config_ = nullptr;   // EGLConfig
    int maxSamples_ = 1;
    std::mutex mutex_;
    std::unique_ptr<GlContext> spare_;
};

}  // namespace orvalis::render
