#pragma once
// Removes the thumbnails of .gltf files from the freedesktop thumbnail cache
// ($XDG_CACHE_HOME/thumbnails): from every size folder ("normal", "large", ...) and from
// every program's folder under "fail/". A thumbnail belongs to a .gltf file when the
// "Thumb::URI" text of its PNG ends in ".gltf", in any letter case. Symbolic links and
// anything else that is not a regular PNG file are left alone. Thread-compatible.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvalis::ThumbnailCacheCleaner {

struct Report {
    std::size_t removed = 0;
    // One line per thumbnail or folder that could not be read or removed.
    std::vector<std::string> failures;
};

// The "Thumb::URI" text of the PNG open on `fd` (tEXt or uncompressed iTXt before the
// image data); none when the file is no PNG or has no such text.
std::optional<std::string> thumbnailURI(int fd);

// True when `uri` names a .gltf file, in any letter case.
bool isGltfURI(const std::string& uri);

// Removes the .gltf thumbnails under `thumbnailsFolder`. A missing folder is an empty cache.
Report removeGltfThumbnails(const std::string& thumbnailsFolder);

}  // namespace orvalis::ThumbnailCacheCleaner
