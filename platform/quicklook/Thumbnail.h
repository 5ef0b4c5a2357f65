#pragma once
// Thumbnail requests and replies, and the base class of a thumbnail provider. A provider
// may answer on any thread; it calls the handler exactly once per request.

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Size.h"
#include "platform/foundation/Url.h"
#include "platform/quicklook/DrawingContext.h"

namespace orvalis::quicklook {

// The foundation's size, also spelled quicklook::Size.
using orvalis::Size;

struct FileThumbnailRequest {
    Url fileURL;
    Size maximumSize;  // points
    double scale = 1;  // pixels per point
};

// A reply: the size of the context to draw into (points) and the drawing block, which is
// called with a context of contextSize x the request's scale pixels.
class ThumbnailReply {
public:
    using DrawingBlock = std::function<bool(DrawingContext&)>;
    static std::shared_ptr<ThumbnailReply> replyWithContextSize(Size contextSize, DrawingBlock drawingBlock);

    const Size& contextSize() const { return contextSize_; }
    bool draw(DrawingContext& context) const { return drawingBlock_ ? drawingBlock_(context) : false; }

private:
    ThumbnailReply(Size contextSize, DrawingBlock block) : contextSize_(contextSize), drawingBlock_(std::move(block)) {}
    Size contextSize_;
    DrawingBlock drawingBlock_;
};

using ThumbnailHandler = std::function<void(std::shared_ptr<ThumbnailReply>, std::optional<Error>)>;

class ThumbnailProviderBase {
public:
    virtual ~ThumbnailProviderBase() = default;
    virtual void provideThumbnailForFileRequest(const FileThumbnailRequest& request, ThumbnailHandler handler) = 0;
};

}  // namespace orvalis::quicklook
