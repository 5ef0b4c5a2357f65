#pragma once
// Bookmarks: data that finds a folder (or file) again after it was renamed or moved within
// its parent folder. The data holds the item's path, device and inode, sealed with the
// user's key of the sandbox functions (sandbox_extension_seal, looked up by name), since a
// security-scoped bookmark grants access: data that this user's key did not seal resolves
// to nothing. Thread-safe.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

namespace orvalis {

// The error domain of this layer.
inline constexpr const char* kBookmarkErrorDomain = "Bookmark";

// Codes of kBookmarkErrorDomain.
enum BookmarkErrorCode : int {
    kBookmarkDamaged = 1,       // the bookmark data is damaged or not ours
    kBookmarkItemMissing = 2,   // the bookmarked item cannot be found
    kBookmarkItemReplaced = 3,  // the path now holds another item
    kBookmarkNotMade = 4,       // a bookmark could not be made
    kBookmarkUnsealed = 5,      // bookmark data of an earlier version, which carries no seal
};

enum class BookmarkOptions {
    plain,
    securityScopeReadOnly,  // a security-scoped, read-only bookmark
};

struct ResolvedBookmark {
    Url url;               // a file URL of the item's current path
    bool isStale = false;  // the item moved: make a new bookmark of `url`
    // The item's identity, as the bookmark records it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

class Bookmark {
public:
    // Sealed bookmark data for the item at `url` (which must exist). Fails (kBookmarkNotMade)
    // also when it cannot be sealed.
    [[nodiscard]] static Result<std::vector<std::uint8_t>> create(const Url& url, BookmarkOptions options);
    // Finds the item: at its path with the same device and inode (not stale), or renamed or
    // moved within its old parent folder (stale). Fails when it is elsewhere or gone, or when
    // its path now holds another item; also when the data is not sealed by this user's key
    // (kBookmarkDamaged) or is of the earlier, unsealed format (kBookmarkUnsealed).
    // Resolving a security-scoped bookmark with `withSecurityScope` lets security-scoped
    // access start on the resolved URL.
    [[nodiscard]] static Result<ResolvedBookmark> resolve(std::span<const std::uint8_t> data,
                                                          bool withSecurityScope);
    // Resolves bookmark data of the earlier, unsealed format alone, as `resolve` does, but
    // never with security scope; for carrying over what an earlier version stored, in a file
    // that nobody but the user can have written, into sealed bookmarks made anew.
    [[nodiscard]] static Result<ResolvedBookmark> resolveUnsealed(std::span<const std::uint8_t> data);
    // True for data of the earlier, unsealed format (looks at the data alone).
    static bool isUnsealed(std::span<const std::uint8_t> data);
};

}  // namespace orvalis
