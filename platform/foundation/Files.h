#pragma once
// Whole-file reads and atomic writes. Thread-safe (no shared state).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/foundation/Error.h"

namespace orvalis {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file (also those that report no size, as under /proc) into a vector
// whose capacity leaves `padding` more bytes readable, for parsers that read past the end.
// The file system's error on failure.
[[nodiscard]] Result<Bytes> readFile(const std::string& path, std::size_t padding = 0);
// Writes to a temporary file in the same folder, syncs it, renames it over `path` and syncs
// the folder, so readers see the old or the new content, never a partial one, and a crash
// after a successful return cannot lose the new file. The file gets `permissions`. When only
// the folder's sync fails, the new content is in place but the error is reported.
[[nodiscard]] Status writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                         mode_t permissions = 0600);
// Creates the folder and its missing parents; folders created here get `permissions`.
[[nodiscard]] Status createDirectories(const std::string& path, mode_t permissions = 0700);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
bool isReadableDirectory(const std::string& path);

}  // namespace orvalis
