#include "platform/foundation/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>


namespace orvalis {
namespace {

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file's true place: what the descriptor refers to now, whatever path led there.
std::optional<std::string> openedPath(int fd) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string lastComponentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all of `bytes` at the file's start.
int writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (put == 0) return EIO;
        written += static_cast<std::size_t>(put);
    }
    return 0;
}


std::optional<std::string> resolvedPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string text(resolved);
    std::free(resolved);
    return text;
}

Error notRegularFileError(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return Error{"NSPOSIXErrorDomain", EINVAL,
                 "The file \u201c" + name + "\u201d couldn\u2019t be read: it is not a regular file"};
}

// Reads up to `maxLength` bytes from the start of an opened file.
Result<Bytes> readOpened(const OpenedFile& file, std::size_t maxLength, std::size_t padding, const std::string& path) {
    // Read straight into storage of the file's size; grow only for files that report no
    // size (or grew meanwhile), never past `maxLength`.
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(file.size, maxLength));
    Bytes bytes;
    bytes.reserve(size + padding);
    bytes.resize(size);
    auto got = readFully(file.descriptor.get(), bytes.data(), size, path);
    if (!got) return fail(got.error());
    bytes.resize(*got);
    if (*got == size && size < maxLength) {
        // What follows is read aside first, so that a file read to its reported size keeps
        // storage of that size: only a file that goes on makes it grow.
        constexpr std::size_t kChunk = 64 * 1024;
        std::vector<std::uint8_t> block(std::min(kChunk, maxLength - size));
        while (bytes.size() < maxLength) {
            const std::size_t used = bytes.size();
            const std::size_t chunk = std::min(kChunk, maxLength - used);
            auto more = readFully(file.descriptor.get(), block.data(), chunk, path);
            if (!more) return fail(more.error());
            if (*more == 0) break;
            // Storage doubles as it fills, but never past what `maxLength` needs: while it
            // moves, the old and the new storage together stay within twice that.
            if (bytes.capacity() < used + *more + padding)
                bytes.reserve(std::max(used + *more, std::min(2 * bytes.capacity(), maxLength)) + padding);
            bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*more));
            if (*more < chunk) break;
        }
    }
    if (bytes.capacity() < bytes.size() + padding) bytes.reserve(bytes.size() + padding);
    return bytes;
}

}  // namespace

ReadScope ReadScope::within(const std::vector<std::string>& folders) {
    ReadScope scope;
    scope.confined_ = true;
    for (const auto& folder : folders) {
        auto resolved = resolvedPath(folder);
        if (resolved && isDirectory(*resolved)) scope.folders_.push_back(std::move(*resolved));
    }
    return scope;
}

bool ReadScope::contains(const std::string& resolved) const {
    if (!confined_) return true;
    for (const auto& folder : folders_) {
        if (folder == "/") return !resolved.empty() && resolved.front() == '/';
        if (resolved.size() > folder.size() && resolved.compare(0, folder.size(), folder) == 0 &&
            resolved[folder.size()] == '/')
            return true;
    }
    return false;
}

Result<OpenedFile> openRegularFile(const std::string& path, const ReadScope& scope) {
    std::string target = path;
    if (scope.isConfined()) {
        // Resolve first, so that nothing outside is even opened; check again once opened.
        auto resolved = resolvedPath(path);
        if (!resolved) return fail(fileSystemError(errno, path, "opened"));
        if (!scope.contains(*resolved)) return fail(fileSystemError(EPERM, path, "opened"));
        target = std::move(*resolved);
    }
    // O_NONBLOCK: opening a pipe that has no writer returns at once instead of waiting.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (scope.isConfined() ? O_NOFOLLOW : 0);
    OpenedFile file{FileDescriptor(::open(target.c_str(), flags)), 0};
    if (file.descriptor.get() < 0) {
        // A link put in place of the resolved file meanwhile (O_NOFOLLOW) is refused like one outside.
        const int error = scope.isConfined() && errno == ELOOP ? EPERM : errno;
        return fail(fileSystemError(error, path, "opened"));
    }
    const int fd = file.descriptor.get();
    if (scope.isConfined()) {
        const auto actual = openedPath(fd);
        if (!actual || !scope.contains(*actual)) return fail(fileSystemError(EPERM, path, "opened"));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(fileSystemError(errno, path, "read"));
    if (S_ISDIR(info.st_mode)) return fail(fileSystemError(EISDIR, path, "read"));
    if (!S_ISREG(info.st_mode)) return fail(notRegularFileError(path));
    // Reads of a regular file never wait anyway; clear the flag for file systems that honour it.
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    file.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return file;
}

Result<std::size_t> readFully(int fd, void* into, std::size_t length, const std::string& path) {
    auto* bytes = static_cast<std::uint8_t*>(into);
    std::size_t used = 0;
    while (used < length) {
        const ssize_t got = ::read(fd, bytes + used, length - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(fileSystemError(errno, path, "read"));
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    return used;
}

Result<Bytes> readFile(const std::string& path, std::size_t padding) {
    auto file = openRegularFile(path);
    if (!file) return fail(file.error());
    return readOpened(*file, std::numeric_limits<std::size_t>::max() - padding, padding, path);
}

Result<Bytes> readFilePrefix(const std::string& path, std::size_t maxLength, const ReadScope& scope) {
    auto file = openRegularFile(path, scope);
    if (!file) return fail(file.error());
    return readOpened(*file, maxLength, 0, path);
}

Result<Bytes> readFilePrefix(const OpenedFile& file, std::size_t maxLength, const std::string& path,
                             std::size_t padding) {
    return readOpened(file, std::min(maxLength, std::numeric_limits<std::size_t>::max() - padding), padding, path);
}

Result<std::optional<Bytes>> readFileUpTo(const OpenedFile& file, std::uint64_t longest, const std::string& path,
                                          std::size_t padding) {
    // Up to the next whole page past `longest`: files under /proc refuse reads of odd lengths.
    constexpr std::uint64_t kPage = 4096;
    const std::uint64_t limit = std::numeric_limits<std::size_t>::max() / 2;
    const std::uint64_t readLength = std::min(longest, limit) / kPage * kPage + kPage;
    auto bytes = readOpened(file, static_cast<std::size_t>(readLength), padding, path);
    if (!bytes) return fail(bytes.error());
    if (bytes->size() > longest) return std::optional<Bytes>();
    return std::optional<Bytes>(std::move(*bytes));
}

Status writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, mode_t permissions) {
    if (path.empty()) return fail(fileSystemError(ENOENT, path, "saved"));
    const std::string folder = parentOf(path);
    std::string name = lastComponentOf(path);
    if (name.empty() || name == "." || name == "..") return fail(fileSystemError(EISDIR, path, "saved"));
    // "." + name + ".tmp-" + up to ten digits must stay a valid name: a long name is shortened.
    constexpr std::size_t kDecoration = 16;
    if (name.size() + kDecoration > NAME_MAX) name.resize(NAME_MAX - kDecoration);
    std::random_device random;
    std::string temporary;
    int rawFd = -1;
    for (int attempt = 0; attempt < 16 && rawFd < 0; ++attempt) {
        temporary = folder + (folder == "/" ? "." : "/.") + name + ".tmp-" + std::to_string(random());
        rawFd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (rawFd < 0 && errno != EEXIST) return fail(fileSystemError(errno, path, "saved"));
    }
    if (rawFd < 0) return fail(fileSystemError(EEXIST, path, "saved"));
    FileDescriptor fd(rawFd);
    auto abandon = [&](int error) {
        ::unlink(temporary.c_str());
        return fail(fileSystemError(error, path, "saved"));
    };
    // The umask may have narrowed the mode that open() applied.
    if (::fchmod(fd.get(), permissions) != 0) return abandon(errno);
    if (const int error = writeAll(fd.get(), bytes); error != 0) return abandon(error);
    if (::fsync(fd.get()) != 0) return abandon(errno);
    if (::close(fd.release()) != 0) return abandon(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon(errno);
    // The new name lives in the folder: until the folder is synced too, a crash may leave it
    // naming the old file, or none. A file system that cannot sync a folder says EINVAL.
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) return fail(fileSystemError(errno, path, "saved"));
    if (::fsync(directory.get()) != 0 && errno != EINVAL) return fail(fileSystemError(errno, path, "saved"));
    return {};
}

Status writeFileInPlace(const std::string& path, std::span<const std::uint8_t> bytes, mode_t permissions) {
    if (path.empty()) return fail(fileSystemError(ENOENT, path, "saved"));
    // O_NOFOLLOW: a symbolic link is replaced, never written through. O_NONBLOCK: a pipe
    // without a reader is refused at once instead of blocking.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    auto notARegularFile = [&] {
        Error error = fileSystemError(EINVAL, path, "saved");
        error.message = "The file \u201c" + lastComponentOf(path) + "\u201d couldn\u2019t be saved: it is not a regular file";
        return fail(error);
    };
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ELOOP) return writeFileAtomically(path, bytes, permissions);
        if (errno == ENXIO) return notARegularFile();  // a pipe or socket without a reader
        return fail(fileSystemError(errno, path, "saved"));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(fileSystemError(errno, path, "saved"));
    if (!S_ISREG(info.st_mode)) return notARegularFile();
    if (int error = writeAll(fd.get(), bytes); error != 0 ||
        ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) {
        if (error == 0) error = errno;
        // Nothing half-written stays behind a failure.
        (void)::ftruncate(fd.get(), 0);
        return fail(fileSystemError(error, path, "saved"));
    }
    return {};
}

Result<std::string> keepDamagedFileAside(const std::string& path) {
    for (int copy = 1; copy <= kDamagedCopiesLimit; ++copy) {
        const std::string aside = path + ".damaged" + (copy == 1 ? std::string() : "-" + std::to_string(copy));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return fail(fileSystemError(errno, path, "kept aside"));
        // A file system that cannot rename without replacing: a new name that fails when
        // taken, then the old one removed.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            if (::unlink(path.c_str()) != 0) {
                const int error = errno;
                ::unlink(aside.c_str());
                return fail(fileSystemError(error, path, "kept aside"));
            }
            return aside;
        }
        if (errno == EEXIST) continue;
        return fail(fileSystemError(errno, path, "kept aside"));
    }
    return fail(fileSystemError(EEXIST, path, "kept aside"));
}

Status createDirectories(const std::string& path, mode_t permissions) {
    if (path.empty()) return fail(fileSystemError(ENOENT, path, "created"));
    if (isDirectory(path)) return {};
    const std::string parent = parentOf(path);
    if (parent != path && !isDirectory(parent)) {
        if (auto made = createDirectories(parent, permissions); !made) return made;
    }
    if (::mkdir(path.c_str(), permissions) != 0) {
        if (errno == EEXIST && isDirectory(path)) return {};
        return fail(fileSystemError(errno, path, "created"));
    }
    // mkdir applies the umask; a folder made here gets exactly the asked permissions.
    ::chmod(path.c_str(), permissions);
    return {};
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isReadableDirectory(const std::string& path) {
    return isDirectory(path) && ::access(path.c_str(), R_OK | X_OK) == 0;
}

}  // namespace orvalis
