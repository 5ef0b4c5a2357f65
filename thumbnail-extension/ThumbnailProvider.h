#pragma once
// The thumbnail extension's provider: loads the file through the scene loader, renders one
// frame of it with the thumbnail camera and default lighting, and replies with a drawing
// that places the frame aspect-fit; falls back to its own icon when the file cannot be
// loaded or rendered. Keeps no state between requests; each request runs in its own task on
// the background executor, so several may render at once. A request replies before its
// renderer lets go of the GPU; the provider's destruction waits for the renderers of the
// requests that have replied.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/RasterImage.h"
#include "platform/quicklook/Thumbnail.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis {

// The error domain of the provider's replies.
inline constexpr const char* kThumbnailExtensionErrorDomain = "OrvalisThumbnailExtension";

// Codes of kThumbnailExtensionErrorDomain.
enum ThumbnailExtensionErrorCode : int {
    kThumbnailExtensionNoThumbnail = 1,  // neither the model nor the fallback icon gave a picture
};

class ThumbnailProvider : public quicklook::ThumbnailProviderBase {
public:
    ThumbnailProvider();
    // Waits for the renderers of requests that have replied to let go of the GPU. Not to be
    // called from a handler.
    ~ThumbnailProvider() override;
    ThumbnailProvider(const ThumbnailProvider&) = delete;
    ThumbnailProvider& operator=(const ThumbnailProvider&) = delete;

    // Returns at once; `handler` is called exactly once, from the request's task: with a
    // reply and no error, or with no reply and the error of domain kThumbnailExtensionErrorDomain.
    void provideThumbnailForFileRequest(const quicklook::FileThumbnailRequest& request,
                                        quicklook::ThumbnailHandler handler) override;

    // One frame of `scene` at width x height pixels: the scene's own lights removed, the
    // thumbnail bounds and camera (added to the root), default lighting, no antialiasing.
    // None when no node has geometry, a size is not positive, there is no render device, or
    // nothing visible was drawn.
    static std::optional<RasterImage> renderThumbnailImage(const std::shared_ptr<scenegraph::Scene>& scene,
                                                           double width, double height);
    // Answers `request` with the fallback icon at once, on the calling thread, after the log
    // line that names the file (the error when the icon is missing).
    static void replyWithFallbackIcon(const quicklook::FileThumbnailRequest& request,
                                      const quicklook::ThumbnailHandler& handler);
    // The "fgltficon" PNG of the extension's bundle; none when missing or unreadable.
    static std::optional<RasterImage> loadFallbackIcon();
    // Draws `image` aspect-fit and centred into the request's maximumSize x scale rectangle.
    static bool drawAspectFit(quicklook::DrawingContext& context, const quicklook::FileThumbnailRequest& request,
                              const RasterImage& image);

private:
    // How many requests have replied and still hold a renderer.
    struct Releasing {
        std::mutex mutex;
        std::condition_variable done;
        int count = 0;

        // Counts one request for as long as it lives.
        class Hold {
        public:
            explicit Hold(Releasing& releasing) : releasing_(releasing) {
                std::lock_guard lock(releasing_.mutex);
                ++releasing_.count;
            }
            ~Hold() {
                std::lock_guard lock(releasing_.mutex);
                if (--releasing_.count == 0) releasing_.done.notify_all();
            }
            Hold(const Hold&) = delete;
            Hold& operator=(const Hold&) = delete;

        private:
            Releasing& releasing_;
        };
    };
    std::shared_ptr<Releasing> releasing_;
};

}  // namespace orvalis
