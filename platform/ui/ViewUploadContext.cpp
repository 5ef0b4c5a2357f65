#include "platform/ui/ViewUploadContext.h"

namespace orvalis::ui {

render::UploadContextFactory ViewUploadContext::factory(QOpenGLContext* share, QOffscreenSurface* surface) {
    return [share, surface]() -> std::unique_ptr<render::UploadContext> {
        std::unique_ptr<ViewUploadContext> context(new ViewUploadContext(share, surface));
        if (!context->context_->create() || !context->context_->shareContext()) return nullptr;
        return context;
    };
}

ViewUploadContext::ViewUploadContext(QOpenGLContext* share, QOffscreenSurface* surface)
    : surface_(surface), context_(std::make_unique<QOpenGLContext>()) {
    context_->setFormat(share->format());
    context_->setShareContext(share);
}

ViewUploadContext::~ViewUploadContext() = default;

bool ViewUploadContext::makeCurrent() { return context_->makeCurrent(surface_); }

void ViewUploadContext::doneCurrent() { context_->doneCurrent(); }

}  // namespace orvalis::ui
