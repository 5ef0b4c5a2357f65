#pragma once
// An OpenGL 3.3 core context on the render device's EGL display, without a surface: it draws
// only into framebuffer objects. Made by Device::makeContext(). Used by one thread at a time;
// it may move between threads while not current.

namespace orvalis::render {

class GlContext {
public:
    GlContext(void* display, void* context);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Makes the context current on the calling thread; false when EGL refuses.
    [[nodiscard]] bool makeCurrent();
    // Releases the context from the calling thread if it is current there.
    void release();
    bool isCurrent() const;

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
};

// Makes a context current for a scope and releases it at the end, restoring the context
// that was current before (so a caller's own EGL context survives a snapshot).
class ScopedCurrentContext {
public:
    explicit ScopedCurrentContext(GlContext& context);
    ~ScopedCurrentContext();
    ScopedCurrentContext(const ScopedCurrentContext&) = delete;
    ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;
    bool ok() const { return ok_; }

private:
    GlContext& context_;
    void* previousDisplay_ = nullptr;
    void* previousContext_ = nullptr;
    void* previousDraw_ = nullptr;
    void* previousRead_ = nullptr;
    bool ok_ = false;
};

}  // namespace orvalis::render
