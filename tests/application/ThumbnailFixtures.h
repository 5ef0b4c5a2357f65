#pragma once
// Thumbnail files as the freedesktop cache holds them: a PNG with its "Thumb::URI" text.

#include <string>

namespace orvalis::test {

// The chunk that holds "Thumb::URI": tEXt, iTXt (plain or compressed), zTXt, or none.
enum class UriChunk { text, internationalText, compressedInternationalText, compressedText, none };
// Where it stands: before the image data, or after it (as some writers put it).
enum class UriPlace { beforeImage, afterImage };

// Writes a small PNG at `path` (creating folders) whose "Thumb::URI" is `uri`, stored in
// `chunk` at `place`; returns the path.
std::string writeThumbnail(const std::string& path, const std::string& uri, UriChunk chunk = UriChunk::text,
                           UriPlace place = UriPlace::beforeImage);

}  // namespace orvalis::test
