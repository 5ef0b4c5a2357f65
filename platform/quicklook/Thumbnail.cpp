/*
 * Builds a reply through the private constructor, so a reply exists only behind a shared pointer.
 */
#include "platform/quicklook/Thumbnail.h"

namespace orvalis::quicklook {

std::shared_ptr<ThumbnailReply> ThumbnailReply::replyWithContextSize(Size contextSize, DrawingBlock drawingBlock) {
    return std::shared_ptr<ThumbnailReply>(new ThumbnailReply(contextSize, std::move(drawingBlock)));
}

}  // namespace orvalis::quicklook
