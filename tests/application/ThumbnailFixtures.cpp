/*
 * Builds tiny PNG thumbnails byte by byte and writes them to disk. writeThumbnail lays down the
 * signature, a 1 x 1 header, the image data and the end chunk through appendChunk. appendUri puts
 * the URI chunk of the requested kind before or after the image data, and compressed packs its
 * text for the zlib variants.
 */
#include "ThumbnailFixtures.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <zlib.h>

namespace orvalis::test {
namespace {

// A chunk is the data's big-endian length, four type bytes, the data, then a big-endian CRC-32
// over type and data.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((length >> shift) & 0xFF);
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xFF);
}

std::string compressed(const std::string& text) {
    // compressBound is the most compress can need; the buffer is then cut to the size it reports.
    std::string out(::compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf size = static_cast<uLongf>(out.size());
    ::compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
               static_cast<uLong>(text.size()));
    out.resize(size);
    return out;
}

void appendUri(std::string& png, const std::string& uri, UriChunk chunk) {
    const std::string key = std::string("Thumb::URI") + '\0';
    switch (chunk) {
    case UriChunk::text:
        // The explicit length 13 keeps the NUL after the keyword, where a plain literal would
        // stop.
        appendChunk(png, "tEXt", std::string("Thumb::MTime\0", 13) + "1700000000");
        appendChunk(png, "tEXt", key + uri);
        break;
    // After the key's NUL come compression flag 0, method 0, an empty language tag and an empty
    // translated keyword.
    case UriChunk::internationalText: appendChunk(png, "iTXt", key + std::string(4, '\0') + uri); break;
    case UriChunk::compressedInternationalText:
        appendChunk(png, "iTXt", key + '\1' + '\0' + "en" + '\0' + '\0' + compressed(uri));
        break;
    case UriChunk::compressedText: appendChunk(png, "zTXt", key + '\0' + compressed(uri)); break;
    case UriChunk::none: break;
    }
}

}  // namespace

std::string writeThumbnail(const std::string& path, const std::string& uri, UriChunk chunk, UriPlace place) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // A 1 x 1 greyscale picture.
    appendChunk(png, "IHDR", std::string("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13));
    if (place == UriPlace::beforeImage) appendUri(png, uri, chunk);
    // One scanline: filter byte 0, then the single grey sample.
    const unsigned char row[2] = {0, 0x80};
    unsigned char pixels[64];
    uLongf size = sizeof pixels;
    ::compress(pixels, &size, row, sizeof row);
    appendChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(pixels), size));
    if (place == UriPlace::afterImage) appendUri(png, uri, chunk);
    appendChunk(png, "IEND", "");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << png;
    return path;
}

}  // namespace orvalis::test
