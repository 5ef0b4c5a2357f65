#include "platform/render/Device.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/render/internal/GlFunctions.h"

namespace orvalis::render {
namespace {

std::atomic<bool> gDisabledForTesting{false};

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == ' ' || p[length] == '\0';
        if (startOk && endOk) return true;
    }
    return false;
}

// Surfaceless Mesa first (no window system, no device file needed), then the first EGL
// device. Returns EGL_NO_DISPLAY when neither initialises.
EGLDisplay openDisplay() {
    // EGL alone is loaded (a machine without it gets no device): OpenGL's functions are found
    // through it, so no window-system library comes with them.
    if (!loadEglFunctions()) return EGL_NO_DISPLAY;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !hasExtension(clientExtensions, "EGL_EXT_platform_base") || !eglGetPlatformDisplayEXT)
        return EGL_NO_DISPLAY;

    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    }
    if (hasExtension(clientExtensions, "EGL_EXT_platform_device") &&
        hasExtension(clientExtensions, "EGL_EXT_device_enumeration") && eglQueryDevicesEXT) {
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        if (eglQueryDevicesEXT(8, devices, &count) && count > 0) {
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
            }
        }
    }
    return EGL_NO_DISPLAY;
}

std::mutex gOpenMutex;
// The device lives for the whole process: contexts made on it may outlive any owner, and
// terminating EGL during static destruction races the driver's own exit handlers.
std::shared_ptr<Device>* gDevice = nullptr;
bool gOpened = false;

}  // namespace

Device::~Device() = default;

void Device::setSystemDefaultDisabledForTesting(bool disabled) { gDisabledForTesting = disabled; }

std::shared_ptr<Device> Device::systemDefault() {
    if (gDisabledForTesting) return nullptr;
    if (const char* value = std::getenv("ORVALIS_RENDER_DEVICE"); value && std::strcmp(value, "none") == 0)
        return nullptr;
    std::lock_guard lock(gOpenMutex);
    if (!gOpened) {
        gOpened = true;
        if (auto device = open()) gDevice = new std::shared_ptr<Device>(std::move(device));
    }
    return gDevice ? *gDevice : nullptr;
}

std::shared_ptr<Device> Device::open() {
    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;

    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context")) return nullptr;

    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                       EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    const bool haveConfig = eglChooseConfig(display, configAttributes, &config, 1, &configCount) && configCount > 0;
    if (!haveConfig && !hasExtension(extensions, "EGL_KHR_no_config_context")) return nullptr;

    std::shared_ptr<Device> device(new Device());
    device->display_ = display;
    device->config_ = haveConfig ? config : nullptr;

    // Probe: a context that can be made current proves the device; it is kept for the first
    // renderer, so the probe costs nothing extra.
    void* context = device->createContext();
    if (!context) return nullptr;
    auto probe = std::make_unique<GlContext>(display, context);
    {
        ScopedCurrentContext current(*probe);
        if (!current.ok() || !loadGlFunctions()) return nullptr;
        GLint samples = 1;
        glGetIntegerv(GL_MAX_SAMPLES, &samples);
        device->maxSamples_ = samples > 0 ? samples : 1;
    }
    device->spare_ = std::move(probe);
    return device;
}

void* Device::createContext() {
    eglBindAPI(EGL_OPENGL_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(static_cast<EGLDisplay>(display_),
                                          config_ ? static_cast<EGLConfig>(config_) : EGL_NO_CONFIG_KHR,
                                          EGL_NO_CONTEXT, contextAttributes);
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

std::unique_ptr<GlContext> Device::makeContext() {
    {
        std::lock_guard lock(mutex_);
        if (spare_) return std::move(spare_);
    }
    void* context = createContext();
    if (!context) return nullptr;
    return std::make_unique<GlContext>(display_, context);
}

}  // namespace orvalis::render
