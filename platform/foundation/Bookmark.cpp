#include "platform/foundation/Bookmark.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecurityScopedAccess.h"

namespace orvalis {
namespace {

// The bookmark data is a binary property list with these keys.
constexpr const char* kFormatKey = "OrvalisBookmark";
constexpr std::int64_t kFormatVersion = 1;

Error bookmarkError(BookmarkErrorCode code, std::string message) {
    return Error{kBookmarkErrorDomain, code, std::move(message)};
}

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

std::optional<Identity> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::string parentOfAbsolute(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The entry of `folder` with `identity`, when there is one.
std::optional<std::string> findInFolder(const std::string& folder, const Identity& identity) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (entry->d_ino != identity.inode) continue;
        const std::string candidate = (folder == "/" ? "" : folder) + "/" + entry->d_name;
        if (identityOf(candidate) == identity) return candidate;
    }
    return std::nullopt;
}

const PropertyList* member(const PropertyList::Dictionary& dict, const char* key, PropertyList::Type type) {
    auto found = dict.find(key);
    if (found == dict.end() || found->second.type() != type) return nullptr;
    return &found->second;
}

}  // namespace

Result<std::vector<std::uint8_t>> Bookmark::create(const Url& url, BookmarkOptions options) {
    if (!url.isFileURL()) return fail(bookmarkError(kBookmarkNotMade,
                                                    "A bookmark needs a file URL, not “" + url.absoluteString() + "”."));
    const std::string path = url.standardized().path();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(fileSystemError(errno, path, "bookmarked"));
    const bool scoped = options == BookmarkOptions::securityScopeReadOnly;
    PropertyList::Dictionary dict{
        {kFormatKey, PropertyList::fromInteger(kFormatVersion)},
        {"path", PropertyList::fromString(path)},
        {"device", PropertyList::fromInteger(static_cast<std::int64_t>(info.st_dev))},
        {"inode", PropertyList::fromInteger(static_cast<std::int64_t>(info.st_ino))},
        {"isDirectory", PropertyList::fromBool(S_ISDIR(info.st_mode))},
        {"securityScoped", PropertyList::fromBool(scoped)},
        {"readOnly", PropertyList::fromBool(scoped)},
    };
    return encodeBinaryPropertyList(PropertyList(std::move(dict)));
}

Result<ResolvedBookmark> Bookmark::resolve(std::span<const std::uint8_t> data, bool withSecurityScope) {
    auto decoded = decodePropertyList(data);
    if (!decoded) return fail(bookmarkError(kBookmarkDamaged,
                                            "The bookmark data is damaged: " + decoded.error().message));
    const auto* dict = decoded->asDictionary();
    const PropertyList* version = dict ? member(*dict, kFormatKey, PropertyList::Type::Integer) : nullptr;
    if (!version || *version->asInteger() != kFormatVersion)
        return fail(bookmarkError(kBookmarkDamaged, "The data is not a bookmark of this system."));
    const auto* pathValue = member(*dict, "path", PropertyList::Type::String);
    const auto* device = member(*dict, "device", PropertyList::Type::Integer);
    const auto* inode = member(*dict, "inode", PropertyList::Type::Integer);
    const auto* scoped = member(*dict, "securityScoped", PropertyList::Type::Boolean);
    const auto* directory = member(*dict, "isDirectory", PropertyList::Type::Boolean);
    if (!pathValue || !device || !inode || !scoped || !directory || pathValue->asString()->empty() ||
        pathValue->asString()->front() != '/')
        return fail(bookmarkError(kBookmarkDamaged,
                                  "The bookmark data is damaged: its path, device or inode is missing."));

    const std::string& path = *pathValue->asString();
    const Identity identity{static_cast<std::uint64_t>(*device->asInteger()),
                            static_cast<std::uint64_t>(*inode->asInteger())};
    const bool isDirectory = *directory->asBool();

    ResolvedBookmark result;
    if (auto current = identityOf(path)) {
        if (*current != identity)
            return fail(bookmarkError(kBookmarkItemReplaced,
                                      "The bookmarked item “" + path + "” was replaced by another item."));
        result.url = Url::fileURL(path, isDirectory);
    } else {
        auto moved = findInFolder(parentOfAbsolute(path), identity);
        if (!moved) return fail(bookmarkError(kBookmarkItemMissing,
                                              "The bookmarked item “" + path + "” no longer exists."));
        result.url = Url::fileURL(*moved, isDirectory);
        result.isStale = true;
    }
    if (withSecurityScope && *scoped->asBool()) SecurityScopedAccess::grantResolvedPath(result.url.path());
    return result;
}

}  // namespace orvalis
