#include "common-core/FileVersionCacheKey.h"

#include <array>
#include <cstdint>
#include <sys/stat.h>

#include "common-core/HexDigest.h"
#include "platform/foundation/Base64.h"

namespace orvalis {
namespace {

// Whole milliseconds since 1970, rounded to nearest with halves away from zero. Done on
// the exact nanosecond count so that no floating-point step moves a half.
std::int64_t roundedMilliseconds(const timespec& time) {
    const __int128 nanoseconds = static_cast<__int128>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    const __int128 magnitude = nanoseconds < 0 ? -nanoseconds : nanoseconds;
    const __int128 rounded = (magnitude + 500'000) / 1'000'000;
    return static_cast<std::int64_t>(nanoseconds < 0 ? -rounded : rounded);
}

// The file-resource identifier on Linux: the device and inode numbers as one 16-byte
// little-endian buffer, hence the "rid_data:" identity of the buffer's Base64 text.
std::string identityFromResource(const struct stat& info) {
    std::array<std::uint8_t, 16> buffer{};
    const std::uint64_t device = info.st_dev;
    const std::uint64_t inode = info.st_ino;
    for (int i = 0; i < 8; ++i) {
        buffer[i] = static_cast<std::uint8_t>(device >> (8 * i));
        buffer[8 + i] = static_cast<std::uint8_t>(inode >> (8 * i));
    }
    return "rid_data:" + HexDigest::sha256(base64Encode(buffer));
}

}  // namespace

std::string FileVersionCacheKey::versionText(const std::string& identity, std::int64_t modificationMilliseconds,
                                             std::uint64_t size) {
    return "id:" + identity + "|mtime:" + std::to_string(modificationMilliseconds) + "|size:" + std::to_string(size);
}

std::optional<FileVersionCacheKey> FileVersionCacheKey::make(const Url& fileURL) {
    const std::string path = fileURL.standardized().path();
    struct stat attributes {};
    if (::lstat(path.c_str(), &attributes) != 0) return std::nullopt;
    const std::uint64_t size = attributes.st_size < 0 ? 0 : static_cast<std::uint64_t>(attributes.st_size);

    // Resource values are read from the URL as given; when that read fails the
    // modification time comes from the attributes and the identity from the path.
    struct stat resource {};
    const bool hasResource = ::lstat(fileURL.path().c_str(), &resource) == 0;
    const std::int64_t milliseconds = roundedMilliseconds(hasResource ? resource.st_mtim : attributes.st_mtim);
    const std::string identity = hasResource ? identityFromResource(resource) : "path_fallback:" + path;

    const std::string versionDigest = HexDigest::sha256(versionText(identity, milliseconds, size));
    FileVersionCacheKey key;
    key.identityHash = HexDigest::sha256("id:" + identity).substr(0, 16);
    key.versionHash = versionDigest.substr(0, 16);
    key.combinedKey = versionDigest.substr(0, 24);
    return key;
}

}  // namespace orvalis
