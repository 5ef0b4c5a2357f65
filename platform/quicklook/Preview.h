#pragma once
// Preview requests and replies: a previewing controller is asked to prepare the preview
// of one file and answers once, with no error when its view shows the file, or with the
// error that kept it from doing so (the cancellation error when a newer request overtook
// this one). A controller may be asked again, for another file, before it has answered.

#include <functional>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

namespace orvalis::quicklook {

struct FilePreviewRequest {
    Url fileURL;
};

// The reply to one preview request: none for a shown preview, else the error. Called
// exactly once per request, on the main queue.
using PreviewCompletionHandler = std::function<void(std::optional<Error>)>;

class PreviewingController {
public:
    virtual ~PreviewingController() = default;
    // Starts preparing the preview of `url`; returns at once.
    virtual void preparePreviewOfFile(const Url& url, PreviewCompletionHandler completionHandler) = 0;
};

}  // namespace orvalis::quicklook
