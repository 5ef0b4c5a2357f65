#pragma once
// Folder authorizations carried from the application to the two preview extensions.
//
// The value record locates the shared manifest for this boot session; its static operations
// are the token store: the application issues a sandbox read-extension token for each folder
// the user authorizes and publishes it in the manifest; every executable consumes the tokens
// of the current boot session before each load; an extension also keeps security-scoped,
// read-only bookmarks of the folders it was granted and re-opens them before later loads.
//
// Threads: the record is a plain value. The three operations may be called from any thread;
// they serialise on one process-wide lock (the application calls them on the main thread,
// the extensions activate from the background executor).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

namespace orvalis {

// The error domain of folder authorization.
inline constexpr const char* kGltfFolderAccessErrorDomain = "GltfFolderAccess";

// Codes of kGltfFolderAccessErrorDomain.
enum GltfFolderAccessErrorCode : int {
    kGltfFolderAccessFailed = 1,  // no boot session, no manifest location, or the sandbox refused a token
};

class GltfFolderTokenStore {
public:
    using TokenMap = std::map<std::string, std::string>;               // folder path -> token
    using BookmarkMap = std::map<std::string, std::vector<std::uint8_t>>;  // folder path -> bookmark

    // The manifest: "folderTokens.plist" in ".local/share/OrvalisShared/" under the user's
    // real home folder (the password database's, whatever $HOME says).
    Url url;
    // The identifier of the current boot session.
    std::string bootSession;

    // Determines the current boot session and the manifest's URL. Fails with "Unable to
    // identify the current system boot session." or "Unable to locate the shared folder
    // authorization file." (domain kGltfFolderAccessErrorDomain, code kGltfFolderAccessFailed).
    [[nodiscard]] static Result<GltfFolderTokenStore> make();

    // The tokens valid in this boot session: empty when there is no manifest or it was
    // written in another boot session; read and decode errors are passed on (a damaged
    // manifest is kept aside only by the application, before it writes a new one).
    [[nodiscard]] Result<TokenMap> currentTokens() const;
    // Replaces the manifest with {this boot session, `tokens`}: folder 0700, file 0600,
    // written atomically. Application only.
    [[nodiscard]] Status writeManifest(const TokenMap& tokens) const;

    // This executable's bookmarks file: "Orvalis/folderBookmarks.plist" in its Application
    // Support folder.
    [[nodiscard]] static Result<Url> bookmarksURL();
    // This executable's bookmarks; empty when the file does not exist. A damaged file (not a
    // property list of data values, or no regular file) is kept aside as
    // "folderBookmarks.plist.damaged" (a fresh name when an earlier copy holds that one),
    // logged, and reads as empty; it fails only when it cannot be kept aside. Bookmarks of an
    // earlier version, which carry no seal, are left out (logged) unless nobody but the user
    // can have written the file: the user's own, not writable by group or others.
    [[nodiscard]] static Result<BookmarkMap> loadBookmarks();
    [[nodiscard]] static Status saveBookmarks(const BookmarkMap& bookmarks);

    // Before every load, in all three executables. Never fails: failures are logged.
    static void activateSharedFolderAccess();
    // Application only: authorizes the folder the user chose.
    [[nodiscard]] static Status authorizeFolder(const Url& url);
    // Application only, at launch: issues tokens anew from the saved bookmarks; those of an
    // earlier version that loadBookmarks keeps are sealed anew. Bookmark data that this
    // user's key did not seal grants nothing (logged) and is kept. Fails also, once the
    // restore is done, when the bookmarks file was damaged and kept aside, with what the
    // user is told.
    [[nodiscard]] static Status restoreAuthorizedFolders();
    // The folders this process was granted so far: those whose tokens it consumed and those
    // it keeps open from its own bookmarks. Each is the folder that its token or bookmark
    // names, never a key of the files: an entry filed under another folder grants nothing
    // (logged, and dropped from the extension's bookmarks file); a bookmark of a folder
    // renamed in its parent folder is filed under the new path. Checked at each call: a path
    // that no longer holds the folder granted (the same device and inode) is left out, logged.
    static std::vector<std::string> authorizedFolders();

    // Tests: forgets the consumed tokens, granted and retained folders, as in a new process
    // (whose kind Bundle::setRunsAsExtensionForTesting sets). Takes the lock.
    static void resetProcessStateForTesting();
    static std::set<std::string> consumedTokensForTesting();
    static std::map<std::string, Url> retainedFoldersForTesting();
};

}  // namespace orvalis
