// OrvalisThumbnailCacheRefresh: removes the cached and failed thumbnails of .gltf files
// from the user's freedesktop thumbnail cache, so that file managers draw them anew the
// next time a folder is opened. Exits 0 when every such thumbnail is gone, 1 otherwise
// (with one line per failure on standard error).

#include <cstdio>

#include "application/thumbnail-cache-refresh/ThumbnailCacheCleaner.h"
#include "platform/foundation/SystemFolders.h"

int main() {
    using namespace orvalis;
    const Result<std::string> cache = SystemFolders::cacheHome();
    if (!cache) {
        std::fprintf(stderr, "%s\n", cache.error().message.c_str());
        return 1;
    }
    const ThumbnailCacheCleaner::Report report = ThumbnailCacheCleaner::removeGltfThumbnails(*cache + "/thumbnails");
    for (const std::string& failure : report.failures) std::fprintf(stderr, "%s\n", failure.c_str());
    return report.failures.empty() ? 0 : 1;
}
