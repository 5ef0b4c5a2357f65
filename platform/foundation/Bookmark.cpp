/*
 * Makes and resolves bookmarks of files: a binary property list recording the path, the device and
 * inode identity and the scope flags, sealed by a sandbox function found at run time over a text
 * built from those same fields. resolve decodes the fields, checks the seal against the rebuilt
 * text and then locates the item, by path or, when the path is gone, by identity among the entries
 * of its old parent folder, marking that result stale. Data of the earlier unsealed format is
 * refused by resolve and accepted only by resolveUnsealed, which never grants a security scope.
 */
#include "platform/foundation/Bookmark.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecurityScopedAccess.h"
#include "platform/foundation/SymbolLookup.h"

namespace orvalis {
namespace {

// The bookmark data is a binary property list with these keys. Data of the earlier format
// (version 1) has no seal.
constexpr const char* kFormatKey = "OrvalisBookmark";
// Version 1 has no readOnly or seal; version 2 requires both.
constexpr std::int64_t kUnsealedFormat = 1;
constexpr std::int64_t kFormatVersion = 2;
constexpr const char* kSealKey = "seal";
constexpr std::size_t kSealSize = 32;  // the sandbox functions' SANDBOX_EXTENSION_SEAL_SIZE

using SealFunction = int (*)(const void* data, std::size_t length, unsigned char* seal);
using CheckSealFunction = int (*)(const void* data, std::size_t length, const unsigned char* seal);

Error bookmarkError(BookmarkErrorCode code, std::string message) {
    return Error{kBookmarkErrorDomain, code, std::move(message)};
}

// Device and inode together name one file system object, so a renamed item keeps its identity.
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
    // A path with no slash or only the leading one has "/" as its parent: "/a" gives "/".
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The entry of `folder` with `identity`, when there is one.
std::optional<std::string> findInFolder(const std::string& folder, const Identity& identity) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // The cheap inode test filters entries first; the stat below then confirms the device as
        // well.
        if (entry->d_ino != identity.inode) continue;
        // In the root folder this builds "/name" rather than "//name".
        const std::string candidate = (folder == "/" ? "" : folder) + "/" + entry->d_name;
        if (identityOf(candidate) == identity) return candidate;
    }
    return std::nullopt;
}

// A value of the wrong type gives null just like a missing key, so callers treat both as damage.
const PropertyList* member(const PropertyList::Dictionary& dict, const char* key, PropertyList::Type type) {
    auto found = dict.find(key);
    if (found == dict.end() || found->second.type() != type) return nullptr;
    return &found->second;
}

// What a bookmark records.
struct Fields {
    std::int64_t version = 0;
    std::string path;
    Identity identity;
    bool isDirectory = false;
    bool securityScoped = false;
    bool readOnly = false;
    std::vector<std::uint8_t> seal;  // empty in the earlier format
};

// The text a seal covers: every field, the path with its length, so that no two bookmarks
// share one.
std::string sealedText(const Fields& fields) {
    // The length prefix keeps a ";" inside the path from shifting later fields: a file at "/a;b"
    // gives "orvalis-bookmark2;4:/a;b;<device>;<inode>;f--".
    return "orvalis-bookmark2;" + std::to_string(fields.path.size()) + ":" + fields.path + ";" +
           std::to_string(fields.identity.device) + ";" + std::to_string(fields.identity.inode) + ";" +
           (fields.isDirectory ? "d" : "f") + (fields.securityScoped ? "s" : "-") + (fields.readOnly ? "r" : "-");
}

Result<Fields> decodeFields(std::span<const std::uint8_t> data) {
    auto decoded = decodePropertyList(data);
    if (!decoded) return fail(bookmarkError(kBookmarkDamaged,
                                            "The bookmark data is damaged: " + decoded.error().message));
    const auto* dict = decoded->asDictionary();
    // Without a top-level dictionary the version lookup is skipped, and the data is rejected as
    // foreign.
    const PropertyList* version = dict ? member(*dict, kFormatKey, PropertyList::Type::Integer) : nullptr;
    if (!version || (*version->asInteger() != kFormatVersion && *version->asInteger() != kUnsealedFormat))
        return fail(bookmarkError(kBookmarkDamaged, "The data is not a bookmark of this system."));
    const auto* pathValue = member(*dict, "path", PropertyList::Type::String);
    const auto* device = member(*dict, "device", PropertyList::Type::Integer);
    const auto* inode = member(*dict, "inode", PropertyList::Type::Integer);
    const auto* scoped = member(*dict, "securityScoped", PropertyList::Type::Boolean);
    const auto* directory = member(*dict, "isDirectory", PropertyList::Type::Boolean);
    const auto* readOnly = member(*dict, "readOnly", PropertyList::Type::Boolean);
    // readOnly is optional at this point because version 1 lacks it; version 2 demands it below.
    if (!pathValue || !device || !inode || !scoped || !directory || pathValue->asString()->empty() ||
        pathValue->asString()->front() != '/')
        return fail(bookmarkError(kBookmarkDamaged,
                                  "The bookmark data is damaged: its path, device or inode is missing."));
    Fields fields;
    fields.version = *version->asInteger();
    fields.path = *pathValue->asString();
    fields.identity = Identity{static_cast<std::uint64_t>(*device->asInteger()),
                               static_cast<std::uint64_t>(*inode->asInteger())};
    fields.isDirectory = *directory->asBool();
    fields.securityScoped = *scoped->asBool();
    // A missing readOnly reads as false.
    fields.readOnly = readOnly && *readOnly->asBool();
    if (fields.version == kFormatVersion) {
        const auto* seal = member(*dict, kSealKey, PropertyList::Type::Data);
        // A version 2 bookmark must carry both readOnly and a seal of exactly kSealSize bytes.
        if (!readOnly || !seal || seal->asData()->size() != kSealSize)
            return fail(bookmarkError(kBookmarkDamaged,
                                      "The bookmark of \u201c" + fields.path + "\u201d is damaged: its seal is missing."));
        fields.seal = *seal->asData();
    }
    return fields;
}

// Finds the item that `fields` record.
Result<ResolvedBookmark> locate(const Fields& fields, bool withSecurityScope) {
    const std::string& path = fields.path;
    ResolvedBookmark result;
    result.device = fields.identity.device;
    result.inode = fields.identity.inode;
    // While the path exists it must still hold the same object; a different one is reported as
    // replaced, with no search for the original.
    if (auto current = identityOf(path)) {
        if (*current != fields.identity)
            return fail(bookmarkError(kBookmarkItemReplaced,
                                      "The bookmarked item \u201c" + path + "\u201d was replaced by another item."));
        result.url = Url::fileURL(path, fields.isDirectory);
    } else {
        // Only the old parent folder is searched, so a rename within it is found, but an item
        // moved to another folder counts as missing.
        auto moved = findInFolder(parentOfAbsolute(path), fields.identity);
        if (!moved) return fail(bookmarkError(kBookmarkItemMissing,
                                              "The bookmarked item \u201c" + path + "\u201d no longer exists."));
        result.url = Url::fileURL(*moved, fields.isDirectory);
        result.isStale = true;
    }
    // Access is granted only when the caller asks for it and the bookmark was made security
    // scoped.
    if (withSecurityScope && fields.securityScoped) SecurityScopedAccess::grantResolvedPath(result.url.path());
    return result;
}

}  // namespace

Result<std::vector<std::uint8_t>> Bookmark::create(const Url& url, BookmarkOptions options) {
    if (!url.isFileURL()) return fail(bookmarkError(kBookmarkNotMade,
                                                    "A bookmark needs a file URL, not \u201c" + url.absoluteString() + "\u201d."));
    const std::string path = url.standardized().path();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(fileSystemError(errno, path, "bookmarked"));
    // Only securityScopeReadOnly makes a scoped bookmark, and read-only always follows scoped.
    const bool scoped = options == BookmarkOptions::securityScopeReadOnly;
    Fields fields;
    fields.path = path;
    fields.identity = Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    fields.isDirectory = S_ISDIR(info.st_mode);
    fields.securityScoped = scoped;
    fields.readOnly = scoped;

    const auto notSealed = [&](const std::string& why) {
        return fail(bookmarkError(kBookmarkNotMade, "The bookmark of \u201c" + path + "\u201d cannot be sealed: " + why));
    };
    // Without the seal function no bookmark is made at all, so create never writes the unsealed
    // format.
    auto seal = reinterpret_cast<SealFunction>(SymbolLookup::find("sandbox_extension_seal"));
    if (!seal) return notSealed("sandbox_extension_seal is unavailable.");
    const std::string text = sealedText(fields);
    std::vector<std::uint8_t> sealBytes(kSealSize);
    // The seal function reports success with 0.
    if (seal(text.data(), text.size(), sealBytes.data()) != 0) return notSealed("the user\u2019s key cannot be read or made.");

    // These values match `fields` one for one, so that decodeFields rebuilds the same Fields and
    // sealedText yields the same text when the bookmark is resolved.
    PropertyList::Dictionary dict{
        {kFormatKey, PropertyList::fromInteger(kFormatVersion)},
        {"path", PropertyList::fromString(path)},
        {"device", PropertyList::fromInteger(static_cast<std::int64_t>(info.st_dev))},
        {"inode", PropertyList::fromInteger(static_cast<std::int64_t>(info.st_ino))},
        {"isDirectory", PropertyList::fromBool(fields.isDirectory)},
        {"securityScoped", PropertyList::fromBool(scoped)},
        {"readOnly", PropertyList::fromBool(scoped)},
        {kSealKey, PropertyList::fromData(std::move(sealBytes))},
    };
    return encodeBinaryPropertyList(PropertyList(std::move(dict)));
}

Result<ResolvedBookmark> Bookmark::resolve(std::span<const std::uint8_t> data, bool withSecurityScope) {
    auto fields = decodeFields(data);
    if (!fields) return fail(fields.error());
    // The earlier format gets its own error code, letting callers recognise it and turn to
    // resolveUnsealed.
    if (fields->version == kUnsealedFormat)
        return fail(bookmarkError(kBookmarkUnsealed, "The bookmark of \u201c" + fields->path +
                                                         "\u201d was made by an earlier version and carries no seal."));
    auto check = reinterpret_cast<CheckSealFunction>(SymbolLookup::find("sandbox_extension_check_seal"));
    const std::string text = sealedText(*fields);
    // The check must return exactly 1; a missing check function counts as a failed seal.
    if (!check || check(text.data(), text.size(), fields->seal.data()) != 1)
        return fail(bookmarkError(kBookmarkDamaged,
                                  "The bookmark of \u201c" + fields->path + "\u201d is not sealed by this user."));
    return locate(*fields, withSecurityScope);
}

Result<ResolvedBookmark> Bookmark::resolveUnsealed(std::span<const std::uint8_t> data) {
    auto fields = decodeFields(data);
    if (!fields) return fail(fields.error());
    // A version 2 bookmark is refused here, so its seal cannot be bypassed by taking this path.
    if (fields->version != kUnsealedFormat)
        return fail(bookmarkError(kBookmarkDamaged, "The data is not a bookmark of the earlier, unsealed format."));
    return locate(*fields, /*withSecurityScope=*/false);
}

// Damaged or foreign data gives false, the same as sealed data.
bool Bookmark::isUnsealed(std::span<const std::uint8_t> data) {
    auto fields = decodeFields(data);
    return fields && fields->version == kUnsealedFormat;
}

}  // namespace orvalis
