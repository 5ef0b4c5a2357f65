// OrvalisThumbnailExtension: the freedesktop thumbnailer (`-s SIZE INPUT OUTPUT`).
#include "platform/quicklook/ThumbnailHost.h"
#include "thumbnail-extension/ThumbnailProvider.h"

int main(int argc, char** argv) {
    return orvalis::quicklook::runThumbnailHost(
        argc, argv, [] { return std::make_unique<orvalis::ThumbnailProvider>(); });
}
