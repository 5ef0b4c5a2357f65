#include "application/thumbnail-cache-refresh/ThumbnailCacheCleaner.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"

namespace orvalis::ThumbnailCacheCleaner {
namespace {

constexpr std::array<unsigned char, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::string_view kUriKey = "Thumb::URI";
// Text chunks larger than this are no thumbnail metadata; nor is a file with more chunks
// than this before its image data.
constexpr std::uint32_t kLargestTextChunk = 64 * 1024;
constexpr int kMostChunksBeforeImage = 256;

// True when `size` bytes were read: a file cut short is no thumbnail.
bool readExactly(int fd, void* into, std::size_t size) {
    const Result<std::size_t> got = readFully(fd, into, size, "thumbnail");
    return got && *got == size;
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// The text of a tEXt or iTXt chunk's data when its keyword is "Thumb::URI".
std::optional<std::string> uriFromTextChunk(std::string_view type, std::string_view data) {
    const size_t keywordEnd = data.find('\0');
    if (keywordEnd == std::string_view::npos || data.substr(0, keywordEnd) != kUriKey) return std::nullopt;
    std::string_view rest = data.substr(keywordEnd + 1);
    if (type == "tEXt") return std::string(rest);
    // iTXt: compression flag, compression method, language tag\0, translated keyword\0, text.
    if (rest.size() < 2 || rest[0] != 0) return std::nullopt;  // compressed text is not read
    rest.remove_prefix(2);
    for (int field = 0; field < 2; ++field) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
    return std::string(rest);
}

void removeFrom(int parentFd, const std::string& folderName, const std::string& folderPath, Report& report) {
    const int folderFd = ::openat(parentFd, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
            report.failures.push_back(folderPath + ": " + std::strerror(errno));
        return;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(folderFd), ::closedir);
    if (!folder) {
        ::close(folderFd);
        report.failures.push_back(folderPath + ": " + std::strerror(errno));
        return;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || asciiLowercased(name.substr(name.size() - 4)) != ".png") continue;
        FileDescriptor file(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0) continue;  // a link or a file that went away
        struct stat info {};
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const std::optional<std::string> uri = thumbnailURI(file.get());
        if (!uri || !isGltfURI(*uri)) continue;
        if (::unlinkat(folderFd, name.c_str(), 0) == 0) {
            ++report.removed;
        } else if (errno != ENOENT) {
            report.failures.push_back(folderPath + "/" + name + ": " + std::strerror(errno));
        }
    }
}

}  // namespace

std::optional<std::string> thumbnailURI(int fd) {
    std::array<unsigned char, 8> signature{};
    if (!readExactly(fd, signature.data(), signature.size()) || signature != kPngSignature) return std::nullopt;
    for (int chunk = 0; chunk < kMostChunksBeforeImage; ++chunk) {
        unsigned char header[8];
        if (!readExactly(fd, header, sizeof header)) return std::nullopt;
        const std::uint32_t length = bigEndian32(header);
        const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
        if (type == "IDAT" || type == "IEND") return std::nullopt;
        if ((type == "tEXt" || type == "iTXt") && length <= kLargestTextChunk) {
            std::string data(length, '\0');
            if (!readExactly(fd, data.data(), data.size())) return std::nullopt;
            if (auto uri = uriFromTextChunk(type, data)) return uri;
            if (::lseek(fd, 4, SEEK_CUR) < 0) return std::nullopt;  // the CRC
        } else if (::lseek(fd, off_t{length} + 4, SEEK_CUR) < 0) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool isGltfURI(const std::string& uri) {
    return uri.size() >= 5 && asciiLowercased(std::string_view(uri).substr(uri.size() - 5)) == ".gltf";
}

Report removeGltfThumbnails(const std::string& thumbnailsFolder) {
    Report report;
    FileDescriptor root(::open(thumbnailsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        if (errno != ENOENT) report.failures.push_back(thumbnailsFolder + ": " + std::strerror(errno));
        return report;
    }
    std::vector<std::string> sizeFolders;
    std::vector<std::string> failFolders;
    {
        const int listFd = ::dup(root.get());
        std::unique_ptr<DIR, int (*)(DIR*)> listing(listFd >= 0 ? ::fdopendir(listFd) : nullptr, ::closedir);
        if (!listing) {
            if (listFd >= 0) ::close(listFd);
            report.failures.push_back(thumbnailsFolder + ": " + std::strerror(errno));
            return report;
        }
        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (name == "fail") continue;
            sizeFolders.push_back(name);
        }
    }
    for (const std::string& name : sizeFolders) removeFrom(root.get(), name, thumbnailsFolder + "/" + name, report);

    FileDescriptor failRoot(::openat(root.get(), "fail", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (failRoot.get() >= 0) {
        const int listFd = ::dup(failRoot.get());
        std::unique_ptr<DIR, int (*)(DIR*)> listing(listFd >= 0 ? ::fdopendir(listFd) : nullptr, ::closedir);
        if (listing) {
            while (const dirent* entry = ::readdir(listing.get())) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") failFolders.push_back(name);
            }
        } else if (listFd >= 0) {
            ::close(listFd);
        }
        for (const std::string& name : failFolders)
            removeFrom(failRoot.get(), name, thumbnailsFolder + "/fail/" + name, report);
    }
    return report;
}

}  // namespace orvalis::ThumbnailCacheCleaner
