#include "application/FileRouter.h"

#include <algorithm>

#include "platform/foundation/Text.h"

namespace orvalis {
namespace {

bool isGltfFile(const Url& url) {
    if (!url.isFileURL()) return false;
    return asciiLowercased(url.pathExtension()) == "gltf";
}

}  // namespace

FileRouter& FileRouter::shared() {
    static FileRouter* router = new FileRouter();  // never destroyed: lives to the process's end
    return *router;
}

void FileRouter::route(const std::vector<Url>& urls) {
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(buffer_), isGltfFile);
    flush();
}

void FileRouter::flush() {
    if (!openWindowAction) return;
    std::vector<Url> taken;
    taken.swap(buffer_);
    // A copy: the action may replace itself while it runs.
    const auto action = openWindowAction;
    for (const Url& url : taken) action(url);
}

}  // namespace orvalis
