#pragma once
// One stored snapshot of a model page, as the web snapshot store hands it back, with the
// page's gallery images in ascending order. Thread-safe: a plain value.

#include <optional>
#include <string>
#include <vector>

#include "common-core/SnapshotSourceHost.h"
#include "common-core/WebSnapshotGalleryImage.h"

namespace orvalis {

struct WebSnapshotRecord {
    std::string downloadURLNorm;
    std::string sourcePageURL;
    std::string sourcePageURLNorm;
    SnapshotSourceHost sourceHost = SnapshotSourceHost::unknown;
    std::optional<std::string> downloadDisplayName;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::vector<WebSnapshotGalleryImage> galleryImages;
    std::optional<std::string> capturedAt;

    friend bool operator==(const WebSnapshotRecord&, const WebSnapshotRecord&) = default;
};

}  // namespace orvalis
