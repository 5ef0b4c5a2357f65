#pragma once
// One stored gallery image of a page, as the web snapshot store hands it back.
// Thread-safe: a plain value.

#include <cstdint>
#include <string>
#include <vector>

namespace orvalis {

struct WebSnapshotGalleryImage {
    std::string sourceURLNorm;
    std::string sourceURL;
    std::string mime;
    std::vector<std::uint8_t> data;
    std::int64_t order = 0;

    friend bool operator==(const WebSnapshotGalleryImage&, const WebSnapshotGalleryImage&) = default;
};

}  // namespace orvalis
