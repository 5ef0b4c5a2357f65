#include "platform/foundation/Files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/FileDescriptor.h"

namespace orvalis {
namespace {

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Result<Bytes> readFile(const std::string& path, std::size_t padding) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(fileSystemError(errno, path, "opened"));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(fileSystemError(errno, path, "read"));
    if (S_ISDIR(info.st_mode)) return fail(fileSystemError(EISDIR, path, "read"));

    // Read straight into storage of the file's size; append only for files that report
    // no size (or grew meanwhile).
    Bytes bytes;
    const std::size_t size = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    bytes.reserve(size + padding);
    bytes.resize(size);
    std::size_t used = 0;
    while (used < size) {
        const ssize_t got = ::read(fd.get(), bytes.data() + used, size - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(fileSystemError(errno, path, "read"));
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    if (used == size) {
        std::uint8_t more[4096];
        for (;;) {
            const ssize_t got = ::read(fd.get(), more, sizeof more);
            if (got < 0) {
                if (errno == EINTR) continue;
                return fail(fileSystemError(errno, path, "read"));
            }
            if (got == 0) break;
            bytes.insert(bytes.end(), more, more + got);
        }
    }
    if (bytes.capacity() < bytes.size() + padding) bytes.reserve(bytes.size() + padding);
    return bytes;
}

Status writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, mode_t permissions) {
    const std::string folder = parentOf(path);
    std::random_device random;
    std::string temporary;
    int rawFd = -1;
    for (int attempt = 0; attempt < 16 && rawFd < 0; ++attempt) {
        temporary = folder + "/." + path.substr(folder.size() + (folder == "/" ? 0 : 1)) + ".tmp-" +
                    std::to_string(random());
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
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        written += static_cast<std::size_t>(put);
    }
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
