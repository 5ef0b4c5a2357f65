#pragma once
// Clears the thumbnails that file managers drew of glTF files before their folders were
// authorized, by running the refresh commands one after another. Stateless; the command
// table is a constant built once. `runCommand` blocks its thread until the tool exits.

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orvalis::GltfThumbnailRefreshService {

// Error domain of a command that ran and failed; the code is its exit status, or the
// signal number when a signal ended it.
inline constexpr const char* kErrorDomain = "GltfThumbnailRefresh";
// At most this many bytes of a failing command's standard error reach its error message.
inline constexpr std::size_t kStandardErrorExcerptLimit = 2048;

struct Command {
    std::string executable;  // absolute path of the tool
    std::vector<std::string> arguments;
    friend bool operator==(const Command&, const Command&) = default;
};

// The refresh commands in the order they run. Here that is the suite's own cache cleaner,
// installed beside the running program: it removes the cached and failed thumbnails of
// .gltf files from the freedesktop thumbnail cache so that file managers draw them anew.
const std::vector<Command>& commands();

// The name of the cache cleaner's program.
inline constexpr const char* kCacheCleanerProgram = "OrvalisThumbnailCacheRefresh";

// Runs the commands in order on the shared background executor; the first failure ends the
// refresh with that command's error. `completion` runs once, on the background executor.
void refreshThumbnailCache(std::function<void(Status)> completion);

// Runs one tool and waits for it. Fails with the launch error when it cannot be started, and
// with a "GltfThumbnailRefresh" error when it exits non-zero or is killed by a signal.
[[nodiscard]] Status runCommand(const std::string& executable, const std::vector<std::string>& arguments);

}  // namespace orvalis::GltfThumbnailRefreshService
