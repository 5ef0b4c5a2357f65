/*
 * Hands out OpenGL contexts that share with a view's context. Each context is bound to an
 * off-screen surface borrowed from a pool shared by the factory closure and by every context it
 * makes. The closure takes a surface and creates the context on the calling thread. It returns
 * null when no surface is free or creation fails, and destroying a context returns its surface to
 * the pool.
 */
#include "platform/ui/ViewUploadContext.h"

#include <mutex>
#include <utility>

namespace orvalis::ui {

struct ViewUploadContext::SurfacePool {
    std::mutex mutex;
    std::vector<QOffscreenSurface*> free;

    QOffscreenSurface* take() {
        std::lock_guard lock(mutex);
        if (free.empty()) return nullptr;
        QOffscreenSurface* surface = free.back();
        free.pop_back();
        return surface;
    }
    void giveBack(QOffscreenSurface* surface) {
        std::lock_guard lock(mutex);
        free.push_back(surface);
    }
};

render::UploadContextFactory ViewUploadContext::factory(QOpenGLContext* share, std::vector<QOffscreenSurface*> surfaces) {
    auto pool = std::make_shared<SurfacePool>();
    pool->free = std::move(surfaces);
    return [share, pool]() -> std::unique_ptr<render::UploadContext> {
        QOffscreenSurface* surface = pool->take();
        if (!surface) return nullptr;
        std::unique_ptr<ViewUploadContext> context(new ViewUploadContext(share, pool, surface));
        // A context that was created but did not join the share group is refused too. On failure
        // the unique_ptr destroys the context, whose destructor returns the surface.
        if (!context->context_->create() || !context->context_->shareContext()) return nullptr;
        return context;
    };
}

ViewUploadContext::ViewUploadContext(QOpenGLContext* share, std::shared_ptr<SurfacePool> pool, QOffscreenSurface* surface)
    : pool_(std::move(pool)), surface_(surface), context_(std::make_unique<QOpenGLContext>()) {
    context_->setFormat(share->format());
    context_->setShareContext(share);
}

ViewUploadContext::~ViewUploadContext() {
    // The context is destroyed before the surface goes back, so no other context can take a
    // surface this one still uses.
    context_.reset();
    pool_->giveBack(surface_);
}

bool ViewUploadContext::makeCurrent() { return context_->makeCurrent(surface_); }

void ViewUploadContext::doneCurrent() { context_->doneCurrent(); }

}  // namespace orvalis::ui
