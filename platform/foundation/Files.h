#pragma once
// Reads of regular files (whole, or bounded, optionally confined to some folders) and
// atomic writes. Thread-safe (no shared state).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileDescriptor.h"

namespace orvalis {

using Bytes = std::vector<std::uint8_t>;

// Where a confined read may go: the trees of some folders, compared once every symbolic link
// is resolved. The default scope is unconfined: every path may be read.
class ReadScope {
public:
    ReadScope() = default;
    // Confined to the trees of `folders`, each resolved now; a folder that cannot be
    // resolved grants nothing. No folder at all grants nothing.
    static ReadScope within(const std::vector<std::string>& folders);

    bool isConfined() const { return confined_; }
    // The resolved folders of a confined scope.
    const std::vector<std::string>& folders() const { return folders_; }
    // True when the scope is unconfined or the resolved path lies inside one of its trees.
    bool contains(const std::string& resolvedPath) const;

private:
    bool confined_ = false;
    std::vector<std::string> folders_;
};

// A regular file open for reading, with the size its metadata reports (0 for files such as
// those under /proc that report none).
struct OpenedFile {
    FileDescriptor descriptor;
    std::uint64_t size = 0;
};

// Opens a regular file for reading without ever blocking: a pipe or a device is recognised
// after an open that does not wait, and refused. Errors, all in the file system's domain:
// errno's own (ENOENT, EACCES, ...); EISDIR for a folder; EINVAL for any other file that is
// not regular (a pipe, a device, a socket); EPERM when the file lies outside a confined
// `scope`. The scope is checked on the path resolved before opening and again on the file
// actually opened, so a link swapped in between cannot lead outside.
[[nodiscard]] Result<OpenedFile> openRegularFile(const std::string& path, const ReadScope& scope = {});

// Reads from the descriptor's position until `length` bytes are in `into` or the file ends,
// retrying interrupted reads; returns the count read. `path` names the file in errors.
[[nodiscard]] Result<std::size_t> readFully(int fd, void* into, std::size_t length, const std::string& path);

// Reads the whole regular file (also those that report no size, as under /proc) into a
// vector whose capacity leaves `padding` more bytes readable, for parsers that read past
// the end. The errors of openRegularFile.
[[nodiscard]] Result<Bytes> readFile(const std::string& path, std::size_t padding = 0);
// Reads at most the first `maxLength` bytes of the regular file (fewer when it is shorter),
// never more, from inside `scope`. The errors of openRegularFile.
[[nodiscard]] Result<Bytes> readFilePrefix(const std::string& path, std::size_t maxLength,
                                           const ReadScope& scope = {});
// The same from a file already open (at its start), with `padding` more bytes of capacity
// as readFile leaves them; `path` names the file in errors. A file read to its reported
// size takes that size and `padding`; one that reports no size (or grows meanwhile) is
// read into storage that doubles as it fills, up to what `maxLength` needs: while it
// moves, reading takes at most twice `maxLength` and `padding`.
[[nodiscard]] Result<Bytes> readFilePrefix(const OpenedFile& file, std::size_t maxLength, const std::string& path,
                                           std::size_t padding = 0);
// Reads the open file whole, as readFilePrefix does, when it holds at most `longest` bytes;
// none when it holds more, which is found out by reading at most a page further.
[[nodiscard]] Result<std::optional<Bytes>> readFileUpTo(const OpenedFile& file, std::uint64_t longest,
                                                        const std::string& path, std::size_t padding = 0);
// Writes to a temporary file in the same folder, syncs it, renames it over `path` and syncs
// the folder, so readers see the old or the new content, never a partial one, and a crash
// after a successful return cannot lose the new file. The file gets `permissions`. When only
// the folder's sync fails, the new content is in place but the error is reported.
[[nodiscard]] Status writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                         mode_t permissions = 0600);
// For a reader that holds the file open: an existing regular file at `path` is rewritten in
// place (the same inode, its permissions kept), then cut to the new length; when writing
// fails it is left empty, never half-written. A missing path, or a symbolic link (which is
// replaced, not written through), is written as by writeFileAtomically with `permissions`.
// Anything else at `path` (a folder, a device, a pipe) is refused.
[[nodiscard]] Status writeFileInPlace(const std::string& path, std::span<const std::uint8_t> bytes,
                                      mode_t permissions = 0600);
// Moves what is at `path` (a damaged file, or something that is no regular file) out of the
// way, to "<path>.damaged", or, when an earlier copy holds that name, to "<path>.damaged-2",
// "-3", ... up to kDamagedCopiesLimit names: an earlier copy is never replaced. Returns the
// new path. Fails with ENOENT when nothing is at `path`, EEXIST when every name is taken,
// or the error of the move.
inline constexpr int kDamagedCopiesLimit = 100;
[[nodiscard]] Result<std::string> keepDamagedFileAside(const std::string& path);
// Creates the folder and its missing parents; folders created here get `permissions`.
[[nodiscard]] Status createDirectories(const std::string& path, mode_t permissions = 0700);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
bool isReadableDirectory(const std::string& path);

}  // namespace orvalis
