#pragma once
// Removes the thumbnails of .gltf files from the freedesktop thumbnail cache
// ($XDG_CACHE_HOME/thumbnails): from every size folder ("normal", "large", ...) and from
// every program's folder under "fail/". A thumbnail belongs to a .gltf file when the path
// of the "Thumb::URI" text of its PNG has the extension "gltf", in any letter case, as the
// programs decide which files are models. Symbolic links and anything else that is not a
// regular PNG file are left alone. Thread-compatible.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orvalis::ThumbnailCacheCleaner {

struct Report {
    std::size_t removed = 0;
    // One line per thumbnail or folder that could not be read or removed: a .gltf
    // thumbnail may remain.
    std::vector<std::string> failures;
};

// The "Thumb::URI" text of the PNG open on `fd`, in a tEXt, zTXt or iTXt chunk anywhere
// before the end; none when the file is no PNG (also one cut short) or has no such text;
// an error when the file could not be read.
Result<std::optional<std::string>> thumbnailURI(int fd);

// True when the path of `uri` has the extension "gltf", in any letter case.
bool isGltfURI(const std::string& uri);

// Removes the .gltf thumbnails under `thumbnailsFolder`. A missing folder is an empty cache.
Report removeGltfThumbnails(const std::string& thumbnailsFolder);

}  // namespace orvalis::ThumbnailCacheCleaner
