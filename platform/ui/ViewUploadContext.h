#pragma once
// The upload context of a scene view (render/UploadContext.h): a Qt OpenGL context in the
// share group of the view's own, made on the renderer's worker thread, current on an
// off-screen surface that the view made on the main thread. The view keeps its context and
// the surface alive for as long as its renderer (whose worker uses them) lives.

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <memory>

#include "platform/render/UploadContext.h"

namespace orvalis::ui {

class ViewUploadContext : public render::UploadContext {
public:
    // A factory of contexts that share with `share` and draw on `surface`; they are made
    // by the worker that calls it.
    static render::UploadContextFactory factory(QOpenGLContext* share, QOffscreenSurface* surface);

    ~ViewUploadContext() override;
    [[nodiscard]] bool makeCurrent() override;
    void doneCurrent() override;

private:
    ViewUploadContext(QOpenGLContext* share, QOffscreenSurface* surface);

    QOffscreenSurface* surface_;
    std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace orvalis::ui
