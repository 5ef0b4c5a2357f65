#include "ThumbnailFixtures.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <zlib.h>

namespace orvalis::test {
namespace {

void appendChunk(std::string& png, const char* type, const std::string& data) {
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((length >> shift) & 0xFF);
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xFF);
}

}  // namespace

std::string writeThumbnail(const std::string& path, const std::string& uri, UriChunk chunk) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // A 1 x 1 greyscale picture.
    appendChunk(png, "IHDR", std::string("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13));
    if (chunk == UriChunk::text) appendChunk(png, "tEXt", std::string("Thumb::MTime\0") + "1700000000");
    if (chunk == UriChunk::text) appendChunk(png, "tEXt", std::string("Thumb::URI") + '\0' + uri);
    if (chunk == UriChunk::internationalText)
        appendChunk(png, "iTXt", std::string("Thumb::URI") + '\0' + '\0' + '\0' + '\0' + '\0' + uri);
    const unsigned char row[2] = {0, 0x80};
    unsigned char compressed[64];
    uLongf size = sizeof compressed;
    ::compress(compressed, &size, row, sizeof row);
    appendChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(compressed), size));
    appendChunk(png, "IEND", "");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << png;
    return path;
}

}  // namespace orvalis::test
