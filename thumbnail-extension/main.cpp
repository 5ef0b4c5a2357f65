// OrvalisThumbnailExtension: the freedesktop thumbnailer (`-s SIZE INPUT OUTPUT`).
#include "platform/quicklook/ThumbnailHost.h"
#include "thumbnail-extension/ThumbnailProvider.h"

namespace {

// Answers when the render was stopped at a limit or crashed: the icon, at once.
class FallbackIconProvider : public orvalis::quicklook::ThumbnailProviderBase {
public:
    void provideThumbnailForFileRequest(const orvalis::quicklook::FileThumbnailRequest& request,
                                        orvalis::quicklook::ThumbnailHandler handler) override {
        orvalis::ThumbnailProvider::replyWithFallbackIcon(request, handler);
    }
};

}  // namespace

int main(int argc, char** argv) {
    return orvalis::quicklook::runThumbnailHost(
        argc, argv, [] { return std::make_unique<orvalis::ThumbnailProvider>(); },
        [] { return std::make_unique<FallbackIconProvider>(); });
}
