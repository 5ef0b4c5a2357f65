#pragma once
// Short hexadecimal cache keys for a local file: `identityHash` stays the same while the
// file keeps its device and inode (also across a rename or move within its file system);
// `versionHash` and `combinedKey` change whenever its modification time or size changes.
// A pure function of what the file system reports. Thread-safe: a plain value.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Url.h"

namespace orvalis {

struct FileVersionCacheKey {
    std::string identityHash;  // 16 hex digits of SHA-256("id:" + identity)
    std::string versionHash;   // 16 hex digits of SHA-256(version text)
    std::string combinedKey;   // 24 hex digits of the same digest as `versionHash`

    friend bool operator==(const FileVersionCacheKey&, const FileVersionCacheKey&) = default;

    // None when the item's attributes cannot be read (missing file, no permission).
    // Symbolic links are described themselves, not followed.
    static std::optional<FileVersionCacheKey> make(const Url& fileURL);

    // The version text the keys hash: "id:<identity>|mtime:<ms since 1970>|size:<bytes>".
    static std::string versionText(const std::string& identity, std::int64_t modificationMilliseconds,
                                   std::uint64_t size);
};

}  // namespace orvalis
