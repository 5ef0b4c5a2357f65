#pragma once
// Bookmarks: data that finds a folder (or file) again after it was renamed or moved within
// its parent folder. The data holds the item's path, device and inode. Thread-safe.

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
};

enum class BookmarkOptions {
    plain,
    securityScopeReadOnly,  // a security-scoped, read-only bookmark
};

struct ResolvedBookmark {
    Url url;               // a file URL of the item's current path
    bool isStale = false;  // the item moved: make a new bookmark of `url`
};

class Bookmark {
public:
    // Bookmark data for the item at `url` (which must exist).
    [[nodiscard]] static Result<std::vector<std::uint8_t>> create(const Url& url, BookmarkOptions options);
    // Finds the item: at its path with the same device and inode (not stale), or renamed or
    // moved within its old parent folder (stale). Fails when it is elsewhere or gone, or when
    // its path now holds another item. Resolving a security-scoped bookmark with
    // `withSecurityScope` lets security-scoped access start on the resolved URL.
    [[nodiscard]] static Result<ResolvedBookmark> resolve(std::span<const std::uint8_t> data,
                                                          bool withSecurityScope);
};

}  // namespace orvalis
