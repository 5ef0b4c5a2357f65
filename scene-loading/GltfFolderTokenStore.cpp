#include "scene-loading/GltfFolderTokenStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Bookmark.h"
#include "platform/foundation/BootSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecurityScopedAccess.h"
#include "platform/foundation/SymbolLookup.h"
#include "platform/foundation/SystemFolders.h"
#include "platform/foundation/Text.h"
#include "scene-loading/internal/Manifest.h"

namespace orvalis {
namespace {

using IssueFunction = char* (*)(const char* extensionClass, const char* path, std::uint64_t flags);
using ConsumeFunction = std::int64_t (*)(const char* token);
using FolderFunction = char* (*)(const char* token);

Error folderAccessError(std::string message) {
    return Error{kGltfFolderAccessErrorDomain, kGltfFolderAccessFailed, std::move(message)};
}

const Logger& folderLog() {
    static const Logger* logger = new Logger("com.velmorrow.Orvalis", "FolderAccess");  // used until exit
    return *logger;
}

// A folder kept open from one of the extension's own bookmarks, with the identity that its
// bookmark records.
struct RetainedFolder {
    Url url;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Process-wide state, made on first use and kept until the process ends. `lock` is held for
// the whole of each public operation; everything else is touched only under it.
struct ProcessState {
    std::mutex lock;
    // Tokens this process consumed, each with the folder it grants (verified when consumed).
    std::map<std::string, std::string> consumed;
    // Folders whose tokens this process consumed, by path.
    std::set<std::string> granted;
    std::map<std::string, RetainedFolder> retained;
};

ProcessState& processState() {
    static ProcessState* state = new ProcessState();  // never destroyed: used until exit
    return *state;
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Text up to the first zero byte, with invalid UTF-8 sequences replaced by U+FFFD.
std::string bootSessionText(const std::string& raw) {
    return utf8Lossy(std::string_view(raw).substr(0, raw.find('\0')));
}

// Whether a read error says that the file is not what it should be (damaged bytes, values
// of the wrong kind, or something that is no regular file), rather than that it cannot be
// read just now.
bool meansDamaged(const Error& error) {
    if (error.domain == kPropertyListErrorDomain) return true;
    return error.domain == "NSPOSIXErrorDomain" && (error.code == EINVAL || error.code == EISDIR);
}

// Keeps the damaged file `path` (`what` names it) aside, so that a new one can start empty
// without losing it. Returns what the user is told, which is logged here; when the file
// cannot be kept aside, `damage` is passed on and the file stays.
Result<Error> keepAside(const std::string& path, const std::string& what, const Error& damage,
                        const std::string& consequence) {
    auto aside = keepDamagedFileAside(path);
    if (!aside) {
        folderLog().error("Unable to keep the damaged %{public}s aside: %{public}s", {what, aside.error().message});
        return fail(damage);
    }
    Error notice = folderAccessError("The " + what + " could not be read: " + damage.message + " It is kept as \u201c" +
                                     *aside + "\u201d. " + consequence);
    folderLog().error("%{public}s", {notice.message});
    return notice;
}

// The manifest's current tokens, before a write of the manifest: a damaged manifest is kept
// aside and reads as empty.
Result<GltfFolderTokenStore::TokenMap> tokensToWriteOver(const GltfFolderTokenStore& store) {
    auto tokens = store.currentTokens();
    if (tokens || !meansDamaged(tokens.error())) return tokens;
    auto notice = keepAside(store.url.path(), "shared folder authorization file", tokens.error(),
                            "The folders authorized before are authorized again when Orvalis starts next.");
    if (!notice) return fail(notice.error());
    return GltfFolderTokenStore::TokenMap{};
}

// The bookmarks map of a bookmarks file's bytes.
Result<GltfFolderTokenStore::BookmarkMap> decodeBookmarks(std::span<const std::uint8_t> bytes) {
    auto decoded = decodePropertyList(bytes);
    if (!decoded) return fail(decoded.error());
    const auto* root = decoded->asDictionary();
    if (!root)
        return fail(kPropertyListErrorDomain, kPropertyListValueMismatch,
                    std::string("The folder bookmarks could not be decoded: the top level is a ") +
                        propertyListTypeName(decoded->type()) + ", not a dictionary.");
    GltfFolderTokenStore::BookmarkMap bookmarks;
    for (const auto& [folder, value] : *root) {
        if (!value.asData())
            return fail(kPropertyListErrorDomain, kPropertyListValueMismatch,
                        "The folder bookmarks could not be decoded: the key \u201c" + folder + "\u201d holds a " +
                            propertyListTypeName(value.type()) + ", not data.");
        bookmarks.emplace(folder, *value.asData());
    }
    return bookmarks;
}

// True when the file at `path` holds `bytes` and nobody but this user can have written it:
// a regular file of the user's, that group and others cannot write. Checked on the file
// that is read, so that another file put at the path meanwhile cannot pass for it.
bool writtenByTheUserAlone(const std::string& path, std::span<const std::uint8_t> bytes) {
    auto file = openRegularFile(path);
    if (!file) return false;
    struct stat info {};
    if (::fstat(file->descriptor.get(), &info) != 0 || info.st_uid != ::getuid() || (info.st_mode & 022) != 0)
        return false;
    std::vector<std::uint8_t> again(bytes.size() + 1);
    auto got = readFully(file->descriptor.get(), again.data(), again.size(), path);
    return got && *got == bytes.size() && std::equal(bytes.begin(), bytes.end(), again.begin());
}

// This executable's bookmarks file as read.
struct BookmarksFile {
    GltfFolderTokenStore::BookmarkMap bookmarks;
    // The file was damaged and is kept aside (the map is empty): what the user is told.
    std::optional<Error> keptAside;
};

// Reads this executable's bookmarks: empty when there is no file; a damaged file is kept
// aside and reads as empty. Bookmarks of an earlier version carry no seal: they are kept
// only from a file that nobody but the user can have written (they are logged and left
// out otherwise, so that no save of ours gives them a private file to pass for the user's).
Result<BookmarksFile> readBookmarksFile() {
    auto location = GltfFolderTokenStore::bookmarksURL();
    if (!location) return fail(location.error());
    const std::string path = location->path();
    BookmarksFile file;
    if (!fileExists(path)) return file;
    std::vector<std::uint8_t> bytes;
    const Status read = [&]() -> Status {
        auto content = readPropertyListFile(path);
        if (!content) return fail(content.error());
        bytes = std::move(*content);
        auto bookmarks = decodeBookmarks(bytes);
        if (!bookmarks) return fail(bookmarks.error());
        file.bookmarks = std::move(*bookmarks);
        return {};
    }();
    if (!read) {
        if (!meansDamaged(read.error())) return fail(read.error());
        auto notice = keepAside(path, "folder bookmarks file", read.error(),
                                "The folders it named need to be authorized again.");
        if (!notice) return fail(notice.error());
        return BookmarksFile{{}, std::move(*notice)};
    }
    const bool holdsUnsealed = std::any_of(file.bookmarks.begin(), file.bookmarks.end(),
                                           [](const auto& entry) { return Bookmark::isUnsealed(entry.second); });
    if (holdsUnsealed && !writtenByTheUserAlone(path, bytes)) {
        std::erase_if(file.bookmarks, [](const auto& entry) {
            if (!Bookmark::isUnsealed(entry.second)) return false;
            folderLog().error("Ignoring the unsealed folder bookmark filed under %{public}s: its file could have "
                              "been written by another user.",
                              {entry.first});
            return true;
        });
    }
    return file;
}

std::vector<std::string> consumeTokens(ProcessState& state, const GltfFolderTokenStore::TokenMap& tokens,
                                       ConsumeFunction consume) {
    std::map<std::string, std::string> distinct;  // token -> the folder it is filed under
    for (const auto& [path, token] : tokens) distinct.emplace(token, path);
    std::vector<std::string> failures;
    for (const auto& [token, folder] : distinct) {
        if (state.consumed.count(token)) continue;
        if (consume(token.c_str()) < 0)
            failures.push_back(token);
        else
            state.consumed.emplace(token, folder);
    }
    return failures;
}

Result<std::string> issueToken(const Url& url) {
    auto issue = reinterpret_cast<IssueFunction>(SymbolLookup::find("sandbox_extension_issue_file"));
    if (!issue) return fail(folderAccessError("sandbox_extension_issue_file is unavailable."));
    const std::string path = url.standardized().path();
    char* raw = issue("com.apple.app-sandbox.read", path.c_str(), 0);
    if (!raw) return fail(folderAccessError("Unable to authorize the folder: " + url.path()));
    std::string token(raw);
    std::free(raw);
    if (token.empty() || token == "invalid")
        return fail(folderAccessError("Unable to issue a valid folder authorization: " + url.path()));
    return token;
}

void restoreLocalBookmarks(ProcessState& state) {
    auto bookmarks = GltfFolderTokenStore::loadBookmarks();
    if (!bookmarks) {
        folderLog().error("Unable to restore local folder bookmarks: %{public}s", {bookmarks.error().message});
        return;
    }
    // The folder a bookmark grants is the one it resolves to, never the key it is filed
    // under: an entry filed under another folder is dropped. A folder renamed in its parent
    // folder is filed under its new path from now on.
    GltfFolderTokenStore::BookmarkMap kept;
    bool changed = false;
    for (const auto& [key, bookmark] : *bookmarks) {
        if (state.retained.count(key)) {
            kept.insert_or_assign(key, bookmark);
            continue;
        }
        std::string filedUnder = key;
        std::vector<std::uint8_t> data = bookmark;
        bool dropped = false;
        const Status opened = [&]() -> Status {
            auto resolved = Bookmark::resolve(bookmark, /*withSecurityScope=*/true);
            if (!resolved) return fail(resolved.error());
            const std::string folder = resolved->url.standardized().path();
            const bool agrees = resolved->isStale ? parentOf(folder) == parentOf(key) : folder == key;
            if (!agrees) {
                folderLog().error("Ignoring the folder bookmark filed under %{public}s: it names %{public}s",
                                  {key, folder});
                dropped = true;
                return {};
            }
            if (!SecurityScopedAccess::start(resolved->url))
                return fail(folderAccessError("Unable to restore authorized folder: " + key));
            // The access stays open for the life of the process.
            state.retained.insert_or_assign(folder, RetainedFolder{resolved->url, resolved->device, resolved->inode});
            if (resolved->isStale) {
                filedUnder = folder;
                auto renewed = Bookmark::create(resolved->url, BookmarkOptions::securityScopeReadOnly);
                if (!renewed) return fail(renewed.error());
                data = std::move(*renewed);
            }
            return {};
        }();
        if (!opened)
            folderLog().error("Local folder access will retry: %{public}s: %{public}s", {key, opened.error().message});
        if (dropped || filedUnder != key || data != bookmark) changed = true;
        if (!dropped) kept.insert_or_assign(filedUnder, std::move(data));
    }
    if (changed) {
        if (auto saved = GltfFolderTokenStore::saveBookmarks(kept); !saved)
            folderLog().error("Unable to restore local folder bookmarks: %{public}s", {saved.error().message});
    }
}

// The entries of `tokens` whose key is the folder that its token grants; the others are
// logged and left out. A token the sandbox refuses stays in: consuming it fails, and it is
// retried at the next activation. A token this process consumed was verified then: its
// folder is known without asking the sandbox again at every load.
Result<GltfFolderTokenStore::TokenMap> tokensFiledUnderTheirFolders(const ProcessState& state,
                                                                    const GltfFolderTokenStore::TokenMap& tokens) {
    auto folderOf = reinterpret_cast<FolderFunction>(SymbolLookup::find("sandbox_extension_folder"));
    if (!folderOf) return fail(folderAccessError("sandbox_extension_folder is unavailable."));
    GltfFolderTokenStore::TokenMap kept;
    for (const auto& [key, token] : tokens) {
        std::optional<std::string> granted;
        if (auto known = state.consumed.find(token); known != state.consumed.end()) {
            granted = known->second;
        } else if (char* raw = folderOf(token.c_str())) {
            granted = standardizePath(raw);
            std::free(raw);
        }
        if (granted && *granted != key) {
            folderLog().error("Ignoring the folder token filed under %{public}s: it grants %{public}s", {key, *granted});
            continue;
        }
        kept.insert_or_assign(key, token);
    }
    return kept;
}

Status retainDirectoryAuthorizations(ProcessState& state, const GltfFolderTokenStore::TokenMap& tokens) {
    auto bookmarks = GltfFolderTokenStore::loadBookmarks();
    if (!bookmarks) return fail(bookmarks.error());
    bool changed = false;
    for (const auto& [path, token] : tokens) {
        if (!state.consumed.count(token) || state.retained.count(path)) continue;
        auto bookmark = Bookmark::create(Url::fileURL(path, /*isDirectory=*/true), BookmarkOptions::securityScopeReadOnly);
        if (!bookmark) {
            folderLog().error("Unable to retain directory authorization: %{public}s: %{public}s",
                              {path, bookmark.error().message});
            continue;
        }
        bookmarks->insert_or_assign(path, std::move(*bookmark));
        changed = true;
    }
    if (changed) {
        if (auto saved = GltfFolderTokenStore::saveBookmarks(*bookmarks); !saved) return saved;
        restoreLocalBookmarks(state);
    }
    return {};
}

}  // namespace

Result<GltfFolderTokenStore> GltfFolderTokenStore::make() {
    const auto session = BootSession::identifier();
    if (!session || session->empty())
        return fail(folderAccessError("Unable to identify the current system boot session."));
    const auto home = SystemFolders::realHomeDirectory();
    if (!home || home->empty()) return fail(folderAccessError("Unable to locate the shared folder authorization file."));
    GltfFolderTokenStore store;
    store.url = Url::fileURL(*home, /*isDirectory=*/true)
                    .appendingPathComponent(".local", true)
                    .appendingPathComponent("share", true)
                    .appendingPathComponent("OrvalisShared", true)
                    .appendingPathComponent("folderTokens.plist");
    store.bootSession = bootSessionText(*session);
    return store;
}

Result<GltfFolderTokenStore::TokenMap> GltfFolderTokenStore::currentTokens() const {
    const std::string path = url.path();
    if (!fileExists(path)) return TokenMap{};
    auto bytes = readPropertyListFile(path);
    if (!bytes) return fail(bytes.error());
    auto manifest = Manifest::decode(*bytes);
    if (!manifest) return fail(manifest.error());
    // A manifest of another boot session counts as empty; it is left as it is.
    if (manifest->bootSession != bootSession) return TokenMap{};
    return std::move(manifest->tokens);
}

Status GltfFolderTokenStore::writeManifest(const TokenMap& tokens) const {
    if (auto made = createDirectories(url.deletingLastPathComponent().path(), 0700); !made) return made;
    auto bytes = Manifest{bootSession, tokens}.encode();
    if (!bytes) return fail(bytes.error());
    return writeFileAtomically(url.path(), *bytes, 0600);
}

Result<Url> GltfFolderTokenStore::bookmarksURL() {
    auto support = SystemFolders::applicationSupportDirectory();
    if (!support) return fail(support.error());
    return Url::fileURL(*support, true).appendingPathComponent("Orvalis", true).appendingPathComponent("folderBookmarks.plist");
}

Result<GltfFolderTokenStore::BookmarkMap> GltfFolderTokenStore::loadBookmarks() {
    auto file = readBookmarksFile();
    if (!file) return fail(file.error());
    return std::move(file->bookmarks);
}

Status GltfFolderTokenStore::saveBookmarks(const BookmarkMap& bookmarks) {
    auto location = bookmarksURL();
    if (!location) return fail(location.error());
    if (auto made = createDirectories(location->deletingLastPathComponent().path()); !made) return made;
    PropertyList::Dictionary root;
    for (const auto& [folder, bookmark] : bookmarks) root.emplace(folder, PropertyList::fromData(bookmark));
    auto bytes = encodeBinaryPropertyList(PropertyList(std::move(root)));
    if (!bytes) return fail(bytes.error());
    return writeFileAtomically(location->path(), *bytes, 0600);
}

void GltfFolderTokenStore::activateSharedFolderAccess() {
    auto& state = processState();
    std::lock_guard lock(state.lock);
    const bool extension = Bundle::runsAsExtension();
    if (extension) restoreLocalBookmarks(state);

    const Status activated = [&]() -> Status {
        auto store = make();
        if (!store) return fail(store.error());
        auto tokens = store->currentTokens();
        if (!tokens) return fail(tokens.error());
        if (tokens->empty()) return {};
        auto consume = reinterpret_cast<ConsumeFunction>(SymbolLookup::find("sandbox_extension_consume"));
        if (!consume) return fail(folderAccessError("sandbox_extension_consume is unavailable."));
        auto filed = tokensFiledUnderTheirFolders(state, *tokens);
        if (!filed) return fail(filed.error());
        if (!consumeTokens(state, *filed, consume).empty()) {
            folderLog().error("Some folder tokens could not be consumed. A subsequent request will retry.");
            // Tokens of an earlier version carry no signature; they are refused for good.
            folderLog().error("A folder token that was issued by an earlier version, or whose folder was replaced, "
                              "stays refused: starting Orvalis, or authorizing the folder again, issues a new one.");
        }
        for (const auto& [path, token] : *filed)
            if (state.consumed.count(token)) state.granted.insert(path);
        if (extension) return retainDirectoryAuthorizations(state, *filed);
        return {};
    }();
    // The load that called goes on either way.
    if (!activated) folderLog().error("Unable to activate folder access: %{public}s", {activated.error().message});
}

Status GltfFolderTokenStore::authorizeFolder(const Url& url) {
    auto& state = processState();
    std::lock_guard lock(state.lock);
    const bool accessing = SecurityScopedAccess::start(url);

    const Status authorized = [&]() -> Status {
        auto bookmark = Bookmark::create(url, BookmarkOptions::plain);
        if (!bookmark) return fail(bookmark.error());
        const std::string path = url.standardized().path();
        auto token = issueToken(url);
        if (!token) return fail(token.error());

        auto bookmarks = loadBookmarks();
        if (!bookmarks) return fail(bookmarks.error());
        bookmarks->insert_or_assign(path, std::move(*bookmark));
        if (auto saved = saveBookmarks(*bookmarks); !saved) return saved;

        auto store = make();
        if (!store) return fail(store.error());
        // An absent or stale manifest reads as empty: tokens of an earlier boot are dropped.
        auto tokens = tokensToWriteOver(*store);
        if (!tokens) return fail(tokens.error());
        tokens->insert_or_assign(path, std::move(*token));
        if (auto written = store->writeManifest(*tokens); !written) return written;

        folderLog().info("Authorized folder: %{public}s", {path});
        return {};
    }();

    if (accessing) SecurityScopedAccess::stop(url);
    return authorized;
}

Status GltfFolderTokenStore::restoreAuthorizedFolders() {
    auto& state = processState();
    std::lock_guard lock(state.lock);
    auto loaded = readBookmarksFile();
    if (!loaded) return fail(loaded.error());

    BookmarkMap renewed;
    TokenMap tokens;
    for (const auto& entry : loaded->bookmarks) {
        const std::string& key = entry.first;
        const auto& bookmark = entry.second;
        Url resolvedURL;
        bool accessing = false;
        const Status restored = [&]() -> Status {
            // A bookmark of an earlier version, read from the user's own file, is sealed anew.
            const bool unsealed = Bookmark::isUnsealed(bookmark);
            auto resolved = unsealed ? Bookmark::resolveUnsealed(bookmark)
                                     : Bookmark::resolve(bookmark, /*withSecurityScope=*/false);
            if (!resolved) return fail(resolved.error());
            resolvedURL = resolved->url;
            accessing = SecurityScopedAccess::start(resolvedURL);
            std::vector<std::uint8_t> kept = bookmark;
            if (resolved->isStale || unsealed) {
                auto fresh = Bookmark::create(resolvedURL, BookmarkOptions::plain);
                if (!fresh) return fail(fresh.error());
                kept = std::move(*fresh);
            }
            const std::string path = resolvedURL.standardized().path();
            auto token = issueToken(resolvedURL);
            if (!token) return fail(token.error());
            // A moved folder is stored under its new path from now on.
            tokens.insert_or_assign(path, std::move(*token));
            renewed.insert_or_assign(path, std::move(kept));
            if (unsealed) folderLog().info("Sealed the folder bookmark of an earlier version: %{public}s", {path});
            return {};
        }();
        if (accessing) SecurityScopedAccess::stop(resolvedURL);
        if (!restored) {
            // Keep the bookmark so that the folder is tried again at the next launch.
            renewed.insert_or_assign(key, bookmark);
            folderLog().error("Unable to restore folder %{public}s: %{public}s", {key, restored.error().message});
        }
    }

    if (auto saved = saveBookmarks(renewed); !saved) return saved;
    auto store = make();
    if (!store) return fail(store.error());
    if (auto written = store->writeManifest(tokens); !written) return written;
    // The restore is done; a damaged bookmarks file, kept aside, is still worth an alert.
    if (loaded->keptAside) return fail(*loaded->keptAside);
    return {};
}

void GltfFolderTokenStore::resetProcessStateForTesting() {
    auto& state = processState();
    std::lock_guard lock(state.lock);
    for (const auto& [path, folder] : state.retained) SecurityScopedAccess::stop(folder.url);
    state.consumed.clear();
    state.granted.clear();
    state.retained.clear();
}

std::vector<std::string> GltfFolderTokenStore::authorizedFolders() {
    auto& state = processState();
    std::lock_guard lock(state.lock);
    // Each grant is checked at each call, not only when it was first made: its path must
    // still hold the folder granted (the same device and inode), never another folder, or a
    // link to one, put in its place since.
    std::set<std::string> folders;
    std::set<std::string> replaced;
    if (!state.granted.empty()) {
        auto folderOf = reinterpret_cast<FolderFunction>(SymbolLookup::find("sandbox_extension_folder"));
        for (const auto& [token, folder] : state.consumed) {
            if (!state.granted.count(folder)) continue;
            char* raw = folderOf ? folderOf(token.c_str()) : nullptr;
            const bool same = raw && standardizePath(raw) == folder;
            std::free(raw);
            (same ? folders : replaced).insert(folder);
        }
    }
    for (const auto& [path, folder] : state.retained) {
        struct stat info {};
        const bool same = ::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == folder.device &&
                          static_cast<std::uint64_t>(info.st_ino) == folder.inode;
        (same ? folders : replaced).insert(path);
    }
    for (const std::string& path : replaced)
        if (!folders.count(path))
            folderLog().error("The authorized folder %{public}s is gone or is not the folder that was authorized: "
                              "nothing in it is read.",
                              {path});
    return {folders.begin(), folders.end()};
}

std::set<std::string> GltfFolderTokenStore::consumedTokensForTesting() {
    auto& state = processState();
    std::lock_guard lock(state.lock);
    std::set<std::string> tokens;
    for (const auto& [token, folder] : state.consumed) tokens.insert(token);
    return tokens;
}

std::map<std::string, Url> GltfFolderTokenStore::retainedFoldersForTesting() {
    auto& state = processState();
    std::lock_guard lock(state.lock);
    std::map<std::string, Url> urls;
    for (const auto& [path, folder] : state.retained) urls.emplace(path, folder.url);
    return urls;
}

}  // namespace orvalis
