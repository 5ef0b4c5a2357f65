#pragma once
// The upload contexts of a scene view (render/UploadContext.h): Qt OpenGL contexts in the
// share group of the view's own, made on the renderer's worker threads, each current on an
// off-screen surface of its own that the view made on the main thread (a surface may be
// current in only one thread at a time on some platforms). The view keeps its context and the
// surfaces alive for as long as its renderer (whose workers use them) lives.

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <memory>
#include <vector>

#include "platform/render/UploadContext.h"

namespace orvalis::ui {

class ViewUploadContext : public render::UploadContext {
public:
    // A factory of contexts that share with `share`; they are made by the worker that calls
    // it. Each context takes one of `surfaces` that no other living context holds and gives
    // it back when it goes; none is made while every surface is taken.
    static render::UploadContextFactory factory(QOpenGLContext* share, std::vector<QOffscreenSurface*> surfaces);

    ~ViewUploadContext() override;
    [[nodiscard]] bool makeCurrent() override;
    void doneCurrent() override;

private:
    struct SurfacePool;
    ViewUploadContext(QOpenGLContext* share, std::shared_ptr<SurfacePool> pool, QOffscreenSurface* surface);

    std::shared_ptr<SurfacePool> pool_;
    QOffscreenSurface* surface_;
    std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace orvalis::ui
