#pragma once
// Thumbnail files as the freedesktop cache holds them: a PNG with its "Thumb::URI" text.

#include <string>

namespace orvalis::test {

enum class UriChunk { text, internationalText, none };

// Writes a small PNG at `path` (creating folders) whose "Thumb::URI" is `uri`, stored in a
// tEXt or an uncompressed iTXt chunk before the image data; returns the path.
std::string writeThumbnail(const std::string& path, const std::string& uri, UriChunk chunk = UriChunk::text);

}  // namespace orvalis::test
