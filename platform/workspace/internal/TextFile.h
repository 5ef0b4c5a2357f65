#pragma once
// Reads the small text files of the freedesktop folders (desktop entries, association lists,
// the MIME database's files), which any user folder may hold in another form.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Files.h"

namespace orvalis::workspace {

// Far more than any such file holds; a larger one is not read.
inline constexpr std::size_t kTextFileLimit = 16 << 20;

// The file's text; none when it cannot be read, is no regular file (a pipe or a device is
// refused without waiting on it) or is larger than kTextFileLimit.
inline std::optional<std::string> readTextFile(const std::string& path) {
    auto bytes = readFilePrefix(path, kTextFileLimit + 1);
    if (!bytes || bytes->size() > kTextFileLimit) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace orvalis::workspace
