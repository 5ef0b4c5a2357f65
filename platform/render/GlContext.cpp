/*
 * Wraps an EGL display and context, held as untyped pointers, which is made current on the calling
 * thread with no surface. Each call binds the OpenGL API first. ScopedCurrentContext saves the
 * thread's current EGL context, display and surfaces, then makes its GlContext current. In its
 * destructor it puts the saved context back, or releases its own when none was saved.
 */
#include "platform/render/GlContext.h"

#include "platform/render/internal/GlFunctions.h"

namespace orvalis::render {
namespace {
// The bound client API is per thread and EGL starts each thread on OpenGL ES.
void bindOpenGl() { eglBindAPI(EGL_OPENGL_API); }
}  // namespace

GlContext::GlContext(void* display, void* context) : display_(display), context_(context) {}

GlContext::~GlContext() {
    if (!context_) return;
    // Releases first when the context is current on this thread, so the thread is not left with a
    // destroyed context current.
    if (isCurrent()) release();
    eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
}

bool GlContext::makeCurrent() {
    bindOpenGl();
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void GlContext::release() {
    if (isCurrent())
        eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GlContext::isCurrent() const {
    bindOpenGl();
    return eglGetCurrentContext() == static_cast<EGLContext>(context_);
}

ScopedCurrentContext::ScopedCurrentContext(GlContext& context) : context_(context) {
    bindOpenGl();
    // Only an EGL context of the caller is restored; a GLX context stays the caller's job.
    previousContext_ = eglGetCurrentContext();
    if (previousContext_ != EGL_NO_CONTEXT) {
        previousDisplay_ = eglGetCurrentDisplay();
        previousDraw_ = eglGetCurrentSurface(EGL_DRAW);
        previousRead_ = eglGetCurrentSurface(EGL_READ);
    }
    // The destructor restores or releases whether or not this succeeds.
    ok_ = context_.makeCurrent();
}

ScopedCurrentContext::~ScopedCurrentContext() {
    if (previousContext_ != EGL_NO_CONTEXT && previousContext_ != nullptr) {
        eglMakeCurrent(static_cast<EGLDisplay>(previousDisplay_), static_cast<EGLSurface>(previousDraw_),
                       static_cast<EGLSurface>(previousRead_), static_cast<EGLContext>(previousContext_));
    } else {
        // With no EGL context saved, the thread ends with none current.
        context_.release();
    }
}

}  // namespace orvalis::render
