/*
 * Tests the folder authorization store, which keeps two records. The viewer's authorizeFolder
 * saves a bookmark in its own data folder and a sandbox token in a manifest under the real home,
 * stamped with the boot session. restoreAuthorizedFolders reissues the tokens at launch, and
 * activateSharedFolderAccess consumes them once per process before a load; an extension also keeps
 * folders open through its own security-scoped bookmarks. The fixture replaces home, boot session
 * and sandbox symbol lookup with test hooks and points XDG_DATA_HOME at a temporary folder. A test
 * acts out another process by calling resetProcessStateForTesting, choosing a role with
 * setRunsAsExtensionForTesting and picking a data folder with useDataHome.
 */
#include "scene-loading/GltfFolderTokenStore.h"

#include <algorithm>
#include <dlfcn.h>
#include <functional>
#include <filesystem>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/foundation/Bookmark.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/BootSession.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecurityScopedAccess.h"
#include "platform/foundation/SymbolLookup.h"
#include "platform/foundation/SystemFolders.h"
#include "scene-loading/internal/Manifest.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

namespace fs = std::filesystem;

using IssueFunction = char* (*)(const char*, const char*, std::uint64_t);
using ConsumeFunction = std::int64_t (*)(const char*);

// Stands between the token store and the real sandbox library: records the calls, can make
// a function missing or make issuing give a chosen answer.
struct SandboxSpy {
    // consumeCalls records every token passed to consume, in call order. A name in missing makes
    // lookup report that function as absent. When issueAnswer is set, it replaces the real
    // issuer's answer.
    static inline std::vector<std::string> consumeCalls;
    static inline std::set<std::string> missing;
    static inline std::optional<const char*> issueAnswer;  // nullptr: the call gives null

    // Called at the start of each case as well as in SetUp, so a missing function or a forced
    // answer does not carry into the next case.
    static void reset() {
        consumeCalls.clear();
        missing.clear();
        issueAnswer.reset();
    }
    static char* issue(const char* extensionClass, const char* path, std::uint64_t flags) {
        // A forced answer is returned as a strdup'ed heap copy, or as null. With no forced answer,
        // the call goes to the real function found by dlsym.
        if (issueAnswer) return *issueAnswer ? strdup(*issueAnswer) : nullptr;
        auto real = reinterpret_cast<IssueFunction>(dlsym(RTLD_DEFAULT, "sandbox_extension_issue_file"));
        return real(extensionClass, path, flags);
    }
    static std::int64_t consume(const char* token) {
        // The token is recorded before the real call, so calls that fail are counted too.
        consumeCalls.push_back(token);
        auto real = reinterpret_cast<ConsumeFunction>(dlsym(RTLD_DEFAULT, "sandbox_extension_consume"));
        return real(token);
    }
    // missing is checked first, so it can hide the spy's own two functions as well as any other
    // name.
    static void* lookup(const std::string& name) {
        if (missing.count(name)) return nullptr;
        if (name == "sandbox_extension_issue_file") return reinterpret_cast<void*>(&issue);
        if (name == "sandbox_extension_consume") return reinterpret_cast<void*>(&consume);
        // sandbox_extension_folder: the real one (or missing).
        return dlsym(RTLD_DEFAULT, name.c_str());
    }
};

class FolderTokenStoreTest : public ::testing::Test {
protected:
    // The home and boot-session hooks read the fixture's fields at each call. A test that assigns
    // bootSession later therefore changes what the next make() sees.
    void SetUp() override {
        SystemFolders::setRealHomeSourceForTesting([this] { return std::optional<std::string>(home); });
        BootSession::setSourceForTesting([this] { return std::optional<std::string>(bootSession); });
        SandboxSpy::reset();
        SymbolLookup::setForTesting(&SandboxSpy::lookup);
        // State left by an earlier test, such as consumed tokens or retained folders, is cleared
        // before anything runs.
        GltfFolderTokenStore::resetProcessStateForTesting();
        Bundle::setRunsAsExtensionForTesting(false);
        fs::create_directories(home);
        // The programs of one user share the sandbox's key in the user's data folder; the
        // tests give each program a data folder of its own, so both lead to one key.
        fs::create_directories(root.path() / "sandbox-key");
        for (const char* data : {"app-data", "extension-data"}) {
            fs::create_directories(root.path() / data);
            // Each data folder gets an orvalis-sandbox link to the one sandbox-key folder.
            fs::create_directory_symlink(root.path() / "sandbox-key", root.path() / data / "orvalis-sandbox");
        }
    }
    // Every hook set in SetUp is cleared. std::nullopt hands the extension check back to the
    // bundle.
    void TearDown() override {
        GltfFolderTokenStore::resetProcessStateForTesting();
        Bundle::setRunsAsExtensionForTesting(std::nullopt);
        SymbolLookup::setForTesting({});
        BootSession::setSourceForTesting({});
        SystemFolders::setRealHomeSourceForTesting({});
    }

    // Creates root/models/name, including its parents, and returns its path.
    std::string folder(const std::string& name) {
        const auto path = root.path() / "models" / name;
        fs::create_directories(path);
        return path.string();
    }
    std::string manifestPath() const { return home + "/.local/share/OrvalisShared/folderTokens.plist"; }
    // On a missing or undecodable file, the failure is recorded and an empty Manifest is returned,
    // so the caller's own checks still run.
    Manifest readManifest() const {
        auto bytes = readFile(manifestPath());
        EXPECT_TRUE(bytes) << manifestPath();
        if (!bytes) return {};
        auto manifest = Manifest::decode(*bytes);
        EXPECT_TRUE(manifest) << manifest.error().message;
        return manifest ? *manifest : Manifest{};
    }
    std::vector<std::string> keysOf(const auto& map) const {
        std::vector<std::string> keys;
        for (const auto& entry : map) keys.push_back(entry.first);
        return keys;
    }
    // Returns an empty map after recording a failure, as readManifest does.
    GltfFolderTokenStore::BookmarkMap bookmarks() const {
        auto loaded = GltfFolderTokenStore::loadBookmarks();
        EXPECT_TRUE(loaded) << loaded.error().message;
        return loaded ? *loaded : GltfFolderTokenStore::BookmarkMap{};
    }
    std::vector<std::string> folderAccessLog() const { return capture.messages("FolderAccess"); }
    // Matches whole log lines only, not substrings.
    bool logged(const std::string& message) const {
        const auto lines = folderAccessLog();
        return std::find(lines.begin(), lines.end(), message) != lines.end();
    }
    // Each executable has its own Application Support folder; tests switch between them.
    void useDataHome(const std::string& name) { dataHome.emplace("XDG_DATA_HOME", root.str() + "/" + name); }
    // What the application does: authorize `folders` in the application's own files.
    void authorizeAsApplication(const std::vector<std::string>& folders) {
        // Authorization writes its bookmarks under the viewer's data folder, so the role's folder
        // is chosen first.
        useDataHome("app-data");
        for (const auto& path : folders) ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(path, true)));
    }

    // Members are initialised in declaration order. root must come first because home and dataHome
    // are built from root.str().
    test::TempDir root;
    std::string home = root.str() + "/home";
    std::string bootSession = "6f1e5c0a-boot-A";
    // Built in place with the fixture, so every test starts with app-data as its data folder.
    std::optional<test::ScopedEnv> dataHome{std::in_place, "XDG_DATA_HOME", root.str() + "/app-data"};
    LogCapture capture;
};

// --- The store record and its files -------------------------------------------------------

TEST_F(FolderTokenStoreTest, TheManifestLiesUnderTheRealHomeWhateverHOMESays) {
    // HOME points elsewhere, yet the manifest path follows the real-home hook.
    test::ScopedEnv fakeHome("HOME", root.str() + "/elsewhere");
    auto store = GltfFolderTokenStore::make();
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ(store->url.path(), manifestPath());
    EXPECT_EQ(store->bootSession, "6f1e5c0a-boot-A");

    // Without the testing hook: the password database's home, not $HOME.
    SystemFolders::setRealHomeSourceForTesting({});
    auto real = GltfFolderTokenStore::make();
    ASSERT_TRUE(real);
    const struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(real->url.path(), standardizePath(std::string(entry->pw_dir) + "/.local/share/OrvalisShared/folderTokens.plist"));
}

TEST_F(FolderTokenStoreTest, MakingTheStoreFailsWithoutBootSessionOrHome) {
    // An empty boot session counts as unknown.
    bootSession = "";
    auto noSession = GltfFolderTokenStore::make();
    ASSERT_FALSE(noSession);
    EXPECT_EQ(noSession.error(), (Error{"GltfFolderAccess", 1, "Unable to identify the current system boot session."}));

    bootSession = "boot";
    // The hook now reports no home at all.
    SystemFolders::setRealHomeSourceForTesting([] { return std::optional<std::string>(); });
    auto noHome = GltfFolderTokenStore::make();
    ASSERT_FALSE(noHome);
    EXPECT_EQ(noHome.error(), (Error{"GltfFolderAccess", 1, "Unable to locate the shared folder authorization file."}));
}

TEST_F(FolderTokenStoreTest, TheBootSessionEndsAtAZeroByteAndRepairsInvalidText) {
    // Seven bytes with a zero in the middle: everything from the zero on is dropped.
    bootSession = std::string("abc\0def", 7);
    EXPECT_EQ(GltfFolderTokenStore::make()->bootSession, "abc");
    // The lone byte 0xff becomes the three bytes of the Unicode replacement character; the valid
    // two-byte sequence after it is kept.
    bootSession = "id-\xff-\xc3\xa9";
    EXPECT_EQ(GltfFolderTokenStore::make()->bootSession, "id-\xEF\xBF\xBD-\xc3\xa9");
}

// A missing manifest reads as an empty map, not as an error.
TEST_F(FolderTokenStoreTest, NoManifestMeansNoTokens) {
    auto store = GltfFolderTokenStore::make();
    ASSERT_TRUE(store);
    auto tokens = store->currentTokens();
    ASSERT_TRUE(tokens) << tokens.error().message;
    EXPECT_TRUE(tokens->empty());
}

TEST_F(FolderTokenStoreTest, WritesTheManifestPrivatelyAndReadsItBack) {
    auto store = GltfFolderTokenStore::make();
    ASSERT_TRUE(store);
    // One key contains a space, to show that paths are stored verbatim.
    const GltfFolderTokenStore::TokenMap tokens{{"/data/a", "token-a"}, {"/data/b c", "token-b"}};
    ASSERT_TRUE(store->writeManifest(tokens));
    EXPECT_EQ(store->currentTokens(), tokens);
    EXPECT_EQ(readManifest(), (Manifest{"6f1e5c0a-boot-A", tokens}));

    struct stat info {};
    ASSERT_EQ(stat(manifestPath().c_str(), &info), 0);
    // The file is readable and writable by the owner only, and its folder is 0700.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((home + "/.local/share/OrvalisShared").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The file is a binary property list with exactly the two keys.
    auto decoded = decodePropertyList(*readFile(manifestPath()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(keysOf(*decoded->asDictionary()), (std::vector<std::string>{"bootSession", "tokens"}));

    // A write replaces the whole manifest.
    ASSERT_TRUE(store->writeManifest({{"/data/c", "token-c"}}));
    EXPECT_EQ(keysOf(*store->currentTokens()), (std::vector<std::string>{"/data/c"}));
}

TEST_F(FolderTokenStoreTest, AManifestOfAnotherBootSessionReadsAsEmptyAndStays) {
    ASSERT_TRUE(GltfFolderTokenStore::make()->writeManifest({{"/data/a", "token-a"}}));
    const auto before = readFile(manifestPath());
    // Each value differs from the writing session by case, a trailing space, a truncation or
    // entirely, so only an exact match counts as the same boot.
    for (const char* other : {"6f1e5c0a-boot-a", "6f1e5c0a-boot-A ", "6f1e5c0a-boot-", "x"}) {
        SCOPED_TRACE(other);
        bootSession = other;
        auto tokens = GltfFolderTokenStore::make()->currentTokens();
        ASSERT_TRUE(tokens);
        EXPECT_TRUE(tokens->empty());
    }
    // Reading a stale manifest neither rewrites nor removes it.
    EXPECT_EQ(readFile(manifestPath()), before);
}

TEST_F(FolderTokenStoreTest, ManifestDecodingIgnoresExtraKeysAndNeedsBothKeys) {
    auto encode = [](PropertyList::Dictionary root) { return *encodeBinaryPropertyList(PropertyList(std::move(root))); };
    const PropertyList tokens(PropertyList::Dictionary{{"/a", PropertyList::fromString("t")}});

    // An unknown "version" key does not stop decoding.
    auto extra = Manifest::decode(encode({{"bootSession", PropertyList::fromString("b")},
                                          {"tokens", tokens},
                                          {"version", PropertyList::fromInteger(2)}}));
    ASSERT_TRUE(extra) << extra.error().message;
    EXPECT_EQ(extra->tokens.at("/a"), "t");

    struct Case {
        const char* name;
        PropertyList::Dictionary root;
        const char* reason;
    };
    // Each case misses or mistypes one required value. The error must be in the property-list
    // domain and name the offending key path.
    const Case cases[] = {
        {"no tokens", {{"bootSession", PropertyList::fromString("b")}}, "\u201ctokens\u201d is missing"},
        {"no bootSession", {{"tokens", tokens}}, "\u201cbootSession\u201d is missing"},
        {"tokens not a dictionary",
         {{"bootSession", PropertyList::fromString("b")}, {"tokens", PropertyList::fromString("t")}},
         "\u201ctokens\u201d holds a string, not a dictionary"},
        {"bootSession not text",
         {{"bootSession", PropertyList::fromInteger(1)}, {"tokens", tokens}},
         "\u201cbootSession\u201d holds a integer"},
        {"a token not text",
         {{"bootSession", PropertyList::fromString("b")},
          {"tokens", PropertyList(PropertyList::Dictionary{{"/a", PropertyList::fromData({1})}})}},
         "\u201ctokens//a\u201d holds a data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = Manifest::decode(encode(c.root));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().domain, kPropertyListErrorDomain);
        EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << decoded.error().message;
    }
}

TEST_F(FolderTokenStoreTest, AManifestWithoutTokensIsADecodeErrorWhenRead) {
    auto bytes = encodeBinaryPropertyList(
        PropertyList(PropertyList::Dictionary{{"bootSession", PropertyList::fromString(bootSession)}}));
    // The store's folder does not exist yet, so it is created before the atomic write.
    ASSERT_TRUE(createDirectories(home + "/.local/share/OrvalisShared"));
    ASSERT_TRUE(writeFileAtomically(manifestPath(), *bytes));
    // A manifest of the current boot without tokens is an error, unlike a stale manifest, which
    // reads as empty.
    auto tokens = GltfFolderTokenStore::make()->currentTokens();
    ASSERT_FALSE(tokens);
    EXPECT_NE(tokens.error().message.find("tokens"), std::string::npos);
}

TEST_F(FolderTokenStoreTest, BookmarksStartEmptyAndLiveInTheExecutablesOwnFolder) {
    // The file lives under XDG_DATA_HOME, in a folder named after the test executable and then
    // Orvalis.
    auto location = GltfFolderTokenStore::bookmarksURL();
    ASSERT_TRUE(location);
    EXPECT_EQ(location->path(), root.str() + "/app-data/test_scene_loading/Orvalis/folderBookmarks.plist");
    EXPECT_TRUE(bookmarks().empty());
    // Loading an absent file creates no folder; only saving does.
    EXPECT_FALSE(fs::exists(root.path() / "app-data/test_scene_loading/Orvalis"));

    // An empty bookmark value is still kept as an entry.
    const GltfFolderTokenStore::BookmarkMap saved{{"/a", {1, 2}}, {"/b", {}}};
    ASSERT_TRUE(GltfFolderTokenStore::saveBookmarks(saved));
    EXPECT_TRUE(fs::is_directory(root.path() / "app-data/test_scene_loading/Orvalis"));
    EXPECT_EQ(bookmarks(), saved);
}

// A bookmarks file that is not what it should be is kept aside, each under a name of its
// own, and reads as an empty map; the reason is logged once, with where the file went.
TEST_F(FolderTokenStoreTest, ADamagedBookmarksFileIsKeptAsideAndReadsAsEmpty) {
    const std::string path = GltfFolderTokenStore::bookmarksURL()->path();
    auto encoded = [](PropertyList value) {
        auto bytes = *encodeBinaryPropertyList(value);
        return std::string(bytes.begin(), bytes.end());
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    // Five kinds of damage: junk bytes, a wrongly typed value, a list at the top, a pipe and a
    // folder.
    const Case cases[] = {
        {"junk", [&] { root.write("app-data/test_scene_loading/Orvalis/folderBookmarks.plist", "not a plist"); },
         "neither a binary"},
        {"a value that is no data",
         [&] {
             root.write("app-data/test_scene_loading/Orvalis/folderBookmarks.plist",
                        encoded(PropertyList(PropertyList::Dictionary{{"/a", PropertyList::fromString("x")}})));
         },
         "\u201c/a\u201d holds a string, not data"},
        {"a list at the top",
         [&] {
             root.write("app-data/test_scene_loading/Orvalis/folderBookmarks.plist",
                        encoded(PropertyList(PropertyList::Array{})));
         },
         "not a dictionary"},
        {"a pipe", [&] { test::makeFifo(path); }, "not a regular file"},
        {"a folder", [&] { fs::create_directories(path); }, "couldn\u2019t be read"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier asides stay in place, so the names go .damaged, .damaged-2, and so on; the
        // fourth case (index 3) expects .damaged-4.
        const std::string aside = path + ".damaged" + (index == 0 ? "" : "-" + std::to_string(index + 1));
        ++index;
        c.make();
        // Cleared after the damage is made, so exactly the one line from loadBookmarks is counted.
        capture.clear();
        auto loaded = GltfFolderTokenStore::loadBookmarks();
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_TRUE(loaded->empty());
        // symlink_status checks the entry itself without following it or opening the pipe.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside)));
        const auto lines = folderAccessLog();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("\u201c" + aside + "\u201d"), std::string::npos) << lines[0];
    }
    // The first aside still holds the junk it was moved with.
    EXPECT_EQ(test::readText(path + ".damaged"), "not a plist");
    EXPECT_TRUE(fs::is_fifo(path + ".damaged-4"));
    EXPECT_TRUE(fs::is_directory(path + ".damaged-5"));
}

// --- Authorizing folders (application) -----------------------------------------------------

TEST_F(FolderTokenStoreTest, AuthorizingAFolderStoresItsBookmarkAndToken) {
    const std::string models = folder("shared models");
    // The trailing "/./" is normalized away: the key is the plain folder path.
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(models + "/./", true)));

    const Manifest manifest = readManifest();
    EXPECT_EQ(manifest.bootSession, bootSession);
    EXPECT_EQ(keysOf(manifest.tokens), (std::vector<std::string>{models}));
    // The real consume function must accept the stored token, which shows the issued token works.
    auto consume = reinterpret_cast<ConsumeFunction>(dlsym(RTLD_DEFAULT, "sandbox_extension_consume"));
    EXPECT_GE(consume(manifest.tokens.at(models).c_str()), 0);

    const auto saved = bookmarks();
    ASSERT_EQ(keysOf(saved), (std::vector<std::string>{models}));
    auto resolved = Bookmark::resolve(saved.at(models), false);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url.path(), models);
    EXPECT_TRUE(logged("Authorized folder: " + models));
}

TEST_F(FolderTokenStoreTest, AuthorizingTwiceReplacesBookmarkAndTokenUnderOnePath) {
    const std::string models = folder("m");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(models, true)));
    const auto firstBookmark = bookmarks().at(models);
    // The same path now names another folder: both entries must follow it.
    fs::rename(models, models + "-before");
    fs::create_directories(models);
    // The forced token shows that the manifest holds the second issue's answer.
    SandboxSpy::issueAnswer = "second-token";  // the issuer's answer this time
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(models, true)));
    const auto saved = bookmarks();
    EXPECT_EQ(keysOf(saved), (std::vector<std::string>{models}));
    // The bookmark was made again, for the new folder at the path.
    EXPECT_NE(saved.at(models), firstBookmark);
    EXPECT_TRUE(Bookmark::resolve(saved.at(models), false));
    EXPECT_EQ(readManifest().tokens, (std::map<std::string, std::string>{{models, "second-token"}}));
}

TEST_F(FolderTokenStoreTest, AuthorizingDropsTheTokensOfAnEarlierBootSession) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(a, true)));
    // A new boot session before the second authorization: the manifest is rewritten with only b's
    // token, while the bookmarks keep both a and b.
    bootSession = "6f1e5c0a-boot-B";
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(b, true)));
    const Manifest manifest = readManifest();
    EXPECT_EQ(manifest.bootSession, "6f1e5c0a-boot-B");
    EXPECT_EQ(keysOf(manifest.tokens), (std::vector<std::string>{b}));
    EXPECT_EQ(keysOf(bookmarks()), (std::vector<std::string>{a, b}));
}

TEST_F(FolderTokenStoreTest, OneFailingFolderDoesNotKeepOthersFromBeingAuthorized) {
    const std::string a = folder("a");
    const std::string c = folder("c");
    // This path is never created, so its authorization fails.
    const std::string missing = root.str() + "/models/missing";
    EXPECT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(a, true)));
    EXPECT_FALSE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(missing, true)));
    EXPECT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(c, true)));
    // The failure between the two successes removed nothing.
    EXPECT_EQ(keysOf(readManifest().tokens), (std::vector<std::string>{a, c}));
    EXPECT_EQ(keysOf(bookmarks()), (std::vector<std::string>{a, c}));
}

TEST_F(FolderTokenStoreTest, IssuingFailuresAreReportedWithTheirMessages) {
    const std::string models = folder("m");
    const Url url = Url::fileURL(models + "/../m", true);  // the message shows the path as given
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"function missing", [] { SandboxSpy::missing = {"sandbox_extension_issue_file"}; },
         "sandbox_extension_issue_file is unavailable."},
        {"null token", [] { SandboxSpy::issueAnswer = nullptr; }, "Unable to authorize the folder: " + url.path()},
        {"empty token", [] { SandboxSpy::issueAnswer = ""; },
         "Unable to issue a valid folder authorization: " + url.path()},
        {"invalid token", [] { SandboxSpy::issueAnswer = "invalid"; },
         "Unable to issue a valid folder authorization: " + url.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a clean spy and then applies only its own setup.
        SandboxSpy::reset();
        c.arrange();
        auto authorized = GltfFolderTokenStore::authorizeFolder(url);
        ASSERT_FALSE(authorized);
        EXPECT_EQ(authorized.error(), (Error{"GltfFolderAccess", 1, c.message}));
    }
    // No case got far enough to write a manifest or save a bookmark.
    EXPECT_FALSE(fs::exists(manifestPath()));
    EXPECT_TRUE(bookmarks().empty());
}

// Only the application, which writes the manifest, keeps a damaged one aside: a reader
// logs it and leaves it. The next authorization then works, from an empty manifest; the
// folders authorized before get their tokens again at the next launch.
TEST_F(FolderTokenStoreTest, ADamagedManifestIsKeptAsideWhenTheApplicationWritesANewOne) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    const std::string c = folder("c");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(a, true)));
    // Starts with the binary property-list header but cannot decode as a manifest.
    const std::string damaged = "bplist00 this is not a manifest";
    root.write("home/.local/share/OrvalisShared/folderTokens.plist", damaged);

    // Activation only reads the manifest: it logs the error and leaves the damaged file in place.
    GltfFolderTokenStore::activateSharedFolderAccess();
    ASSERT_FALSE(folderAccessLog().empty());
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(folderAccessLog().back().rfind("Unable to activate folder access: ", 0), 0u) << folderAccessLog().back();
    EXPECT_EQ(test::readText(manifestPath()), damaged);

    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(b, true)));
    // Authorization moves the damaged manifest aside before writing, so the new manifest starts
    // empty and holds only b.
    EXPECT_EQ(test::readText(manifestPath() + ".damaged"), damaged);
    EXPECT_EQ(keysOf(readManifest().tokens), (std::vector<std::string>{b}));
    // The bookmarks file was untouched, so it still names a and b.
    EXPECT_EQ(keysOf(bookmarks()), (std::vector<std::string>{a, b}));
    const auto lines = folderAccessLog();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("\u201c" + manifestPath() + ".damaged\u201d") != std::string::npos;
    }));

    // Damaged again: the first copy stays.
    root.write("home/.local/share/OrvalisShared/folderTokens.plist", "second damage");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(c, true)));
    EXPECT_EQ(test::readText(manifestPath() + ".damaged"), damaged);
    // A second damage gets the next free name; the first aside is kept.
    EXPECT_EQ(test::readText(manifestPath() + ".damaged-2"), "second damage");

    // Restoring at launch issues the tokens of every bookmark again.
    ASSERT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());
    // The restore issues tokens for every bookmark, bringing back a, which the damage had lost.
    EXPECT_EQ(keysOf(readManifest().tokens), (std::vector<std::string>{a, b, c}));
}

// A damaged bookmarks file no longer blocks authorization: it is kept aside, and the folder
// asked for is authorized from an empty list; a second damage keeps both copies.
TEST_F(FolderTokenStoreTest, ADamagedBookmarksFileIsKeptAsideAndTheNextAuthorizationWorks) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    const std::string c = folder("c");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(a, true)));
    const std::string bookmarksFile = GltfFolderTokenStore::bookmarksURL()->path();

    // With the bookmarks file damaged, b's authorization starts from an empty list. a's bookmark
    // is lost, while a's token stays in the manifest.
    root.write("app-data/test_scene_loading/Orvalis/folderBookmarks.plist", "first damage");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(b, true)));
    EXPECT_EQ(keysOf(bookmarks()), (std::vector<std::string>{b}));
    EXPECT_EQ(keysOf(readManifest().tokens), (std::vector<std::string>{a, b}));

    root.write("app-data/test_scene_loading/Orvalis/folderBookmarks.plist", "second damage");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(c, true)));
    EXPECT_EQ(keysOf(bookmarks()), (std::vector<std::string>{c}));
    EXPECT_EQ(test::readText(bookmarksFile + ".damaged"), "first damage");
    EXPECT_EQ(test::readText(bookmarksFile + ".damaged-2"), "second damage");
    // Each aside path must appear in exactly one log line.
    for (const std::string aside : {bookmarksFile + ".damaged", bookmarksFile + ".damaged-2"}) {
        const auto lines = folderAccessLog();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find("\u201c" + aside + "\u201d") != std::string::npos;
                                }),
                  1)
            << aside;
    }
}

// At launch the viewer says so once, in the restore's failure, which it shows in an alert;
// the restore itself is done, and the next launch restores without a word.
TEST_F(FolderTokenStoreTest, AtLaunchADamagedBookmarksFileIsKeptAsideAndSaidOnce) {
    const std::string a = folder("a");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(a, true)));
    const std::string bookmarksFile = GltfFolderTokenStore::bookmarksURL()->path();
    root.write("app-data/test_scene_loading/Orvalis/folderBookmarks.plist", "damaged");

    // The restore still finishes: it writes an empty manifest for this boot and leaves no
    // bookmarks, but it fails with the message shown to the user.
    const Status restored = GltfFolderTokenStore::restoreAuthorizedFolders();
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().domain, kGltfFolderAccessErrorDomain);
    EXPECT_EQ(restored.error().message,
              "The folder bookmarks file could not be read: The data is neither a binary (bplist00) nor an XML property "
              "list. It is kept as \u201c" +
                  bookmarksFile + ".damaged\u201d. The folders it named need to be authorized again.");
    EXPECT_EQ(test::readText(bookmarksFile + ".damaged"), "damaged");
    EXPECT_EQ(readManifest(), (Manifest{bootSession, {}}));
    EXPECT_TRUE(bookmarks().empty());

    // The damaged file is gone now, so the next restore succeeds without a message.
    EXPECT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(a, true)));
    EXPECT_EQ(keysOf(readManifest().tokens), (std::vector<std::string>{a}));
}

// --- Restoring at launch (application) ------------------------------------------------------

TEST_F(FolderTokenStoreTest, RestoreReissuesTokensFollowsMovesAndKeepsMissingFolders) {
    const std::string a = folder("a");
    const std::string gone = folder("gone");
    const std::string old = folder("old name");
    // Three folders are authorized; then one is deleted and one is renamed.
    for (const auto& path : {a, gone, old})
        ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(path, true)));
    const auto goneBookmark = bookmarks().at(gone);
    fs::remove_all(gone);
    const std::string renamed = root.str() + "/models/new name";
    fs::rename(old, renamed);

    // A new boot session stands for a restart, which makes the old manifest stale.
    bootSession = "6f1e5c0a-boot-B";  // a restart
    ASSERT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());

    const Manifest manifest = readManifest();
    EXPECT_EQ(manifest.bootSession, "6f1e5c0a-boot-B");
    // Tokens are issued for the existing folder and for the renamed one under its new path; the
    // deleted folder gets none.
    EXPECT_EQ(keysOf(manifest.tokens), (std::vector<std::string>{a, renamed}));
    const auto saved = bookmarks();
    EXPECT_EQ(keysOf(saved), (std::vector<std::string>{a, gone, renamed}));
    // The deleted folder's bookmark is kept byte for byte, so it can work again if the folder
    // returns.
    EXPECT_EQ(saved.at(gone), goneBookmark);
    // The moved folder's bookmark was renewed: it resolves at its new path, not stale.
    auto resolved = Bookmark::resolve(saved.at(renamed), false);
    ASSERT_TRUE(resolved);
    EXPECT_FALSE(resolved->isStale);
    EXPECT_EQ(resolved->url.path(), renamed);

    const auto lines = folderAccessLog();
    // Exactly one log line is written for the folder that could not be restored.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.rfind("Unable to restore folder " + gone + ": ", 0) == 0; }),
              1);
}

TEST_F(FolderTokenStoreTest, RestoreWithoutBookmarksWritesAnEmptyManifest) {
    // Restoring with no bookmarks still writes a manifest stamped with the current boot.
    ASSERT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());
    EXPECT_EQ(readManifest(), (Manifest{bootSession, {}}));
    EXPECT_TRUE(bookmarks().empty());
}

TEST_F(FolderTokenStoreTest, RestoreWithoutTheIssueFunctionKeepsEveryBookmark) {
    const std::string a = folder("a");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(a, true)));
    // Without an issuer, no token can be made, but the bookmark stays and the reason is logged per
    // folder.
    SandboxSpy::missing = {"sandbox_extension_issue_file"};
    ASSERT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());
    EXPECT_TRUE(readManifest().tokens.empty());
    EXPECT_EQ(keysOf(bookmarks()), (std::vector<std::string>{a}));
    EXPECT_TRUE(logged("Unable to restore folder " + a + ": sandbox_extension_issue_file is unavailable."));
}

// --- Activation before each load --------------------------------------------------------------

TEST_F(FolderTokenStoreTest, ActivationConsumesEachTokenOnce) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(a, true)));
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(b, true)));
    const Manifest manifest = readManifest();

    // The first activation consumes both tokens. An application retains no folders of its own.
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_EQ(SandboxSpy::consumeCalls.size(), 2u);
    EXPECT_EQ(GltfFolderTokenStore::consumedTokensForTesting(),
              (std::set<std::string>{manifest.tokens.at(a), manifest.tokens.at(b)}));
    // An application keeps no folders of its own open.
    EXPECT_TRUE(GltfFolderTokenStore::retainedFoldersForTesting().empty());

    // A second activation in the same process consumes nothing and logs nothing: only the two
    // authorization lines are in the log.
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_EQ(SandboxSpy::consumeCalls.size(), 2u);
    EXPECT_TRUE(folderAccessLog().size() == 2u) << folderAccessLog().size();  // the two "Authorized folder" lines
}

TEST_F(FolderTokenStoreTest, AFailedTokenIsTriedAgainAtTheNextActivation) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(a, true)));
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(b, true)));
    const Manifest manifest = readManifest();
    // With its folder deleted, b's token can no longer be consumed.
    fs::remove_all(b);  // its token can no longer be consumed

    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_TRUE(logged("Some folder tokens could not be consumed. A subsequent request will retry."));
    EXPECT_EQ(GltfFolderTokenStore::consumedTokensForTesting(), (std::set<std::string>{manifest.tokens.at(a)}));

    SandboxSpy::consumeCalls.clear();
    GltfFolderTokenStore::activateSharedFolderAccess();
    // Only the token that failed is tried again; a is not consumed twice.
    EXPECT_EQ(SandboxSpy::consumeCalls, (std::vector<std::string>{manifest.tokens.at(b)}));
}

TEST_F(FolderTokenStoreTest, TokensSharedByTwoPathsAreConsumedOnce) {
    // Two paths share one token, and it is passed to consume only once.
    ASSERT_TRUE(GltfFolderTokenStore::make()->writeManifest({{"/x", "orvalis-sbx1;bad"}, {"/y", "orvalis-sbx1;bad"}}));
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_EQ(SandboxSpy::consumeCalls, (std::vector<std::string>{"orvalis-sbx1;bad"}));
}

TEST_F(FolderTokenStoreTest, AMissingConsumeFunctionIsLoggedWithItsMessage) {
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(folder("a"), true)));
    // The consume function is hidden after authorization, so activation finds a token but cannot
    // use it.
    SandboxSpy::missing = {"sandbox_extension_consume"};
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_TRUE(logged("Unable to activate folder access: sandbox_extension_consume is unavailable."));
    EXPECT_TRUE(GltfFolderTokenStore::consumedTokensForTesting().empty());
}

// Neither a missing manifest nor a stale one reaches the sandbox functions, so nothing is logged.
TEST_F(FolderTokenStoreTest, WithNoTokensActivationNeedsNoSandboxFunction) {
    SandboxSpy::missing = {"sandbox_extension_consume"};
    GltfFolderTokenStore::activateSharedFolderAccess();  // no manifest
    ASSERT_TRUE(GltfFolderTokenStore::make()->writeManifest({{"/x", "t"}}));
    bootSession = "6f1e5c0a-boot-B";
    GltfFolderTokenStore::activateSharedFolderAccess();  // stale manifest
    EXPECT_TRUE(folderAccessLog().empty());
}

TEST_F(FolderTokenStoreTest, ActivationLogsAnUnknownBootSessionAndGoesOn) {
    // The boot-session error is logged, and activation returns without throwing.
    bootSession = "";
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_TRUE(logged("Unable to activate folder access: Unable to identify the current system boot session."));
}

// --- Extensions -----------------------------------------------------------------------------

TEST_F(FolderTokenStoreTest, AnExtensionKeepsTheFoldersItWasGrantedOpen) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    // The viewer authorizes first; the lines after it act out a separate extension process with
    // its own data folder.
    authorizeAsApplication({a, b});
    const Manifest manifest = readManifest();

    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(true);
    useDataHome("extension-data");
    GltfFolderTokenStore::activateSharedFolderAccess();

    // Retained folders are keyed by path, and the first one is now under security-scoped access.
    EXPECT_EQ(keysOf(GltfFolderTokenStore::retainedFoldersForTesting()), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(SecurityScopedAccess::isAccessing(Url::fileURL(a, true)));
    // Its own bookmarks file holds security-scoped bookmarks of both folders.
    const auto own = bookmarks();
    ASSERT_EQ(keysOf(own), (std::vector<std::string>{a, b}));
    // The extension's bookmark resolves as a security-scoped one.
    EXPECT_TRUE(Bookmark::resolve(own.at(a), true));
    EXPECT_TRUE(folderAccessLog().size() == 2u);  // only the application's two lines

    // A second load consumes and re-opens nothing.
    SandboxSpy::consumeCalls.clear();
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_TRUE(SandboxSpy::consumeCalls.empty());
    EXPECT_EQ(GltfFolderTokenStore::retainedFoldersForTesting().size(), 2u);
    // The number of consumed tokens still equals the number of manifest entries, so nothing was
    // consumed twice.
    EXPECT_EQ(GltfFolderTokenStore::consumedTokensForTesting().size(), manifest.tokens.size());
    // Each folder was opened once in all: ending the one access the store keeps closes it.
    GltfFolderTokenStore::resetProcessStateForTesting();
    EXPECT_FALSE(SecurityScopedAccess::isAccessing(Url::fileURL(a, true)));
    EXPECT_FALSE(SecurityScopedAccess::isAccessing(Url::fileURL(b, true)));
}

// The second process runs under a new boot, where the manifest is stale and no token is consumed;
// the folder comes from the extension's own bookmark alone.
TEST_F(FolderTokenStoreTest, AfterARestartAnExtensionReopensItsOwnFoldersFromAStaleManifest) {
    const std::string a = folder("a");
    authorizeAsApplication({a});
    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(true);
    useDataHome("extension-data");
    GltfFolderTokenStore::activateSharedFolderAccess();
    ASSERT_EQ(keysOf(bookmarks()), (std::vector<std::string>{a}));

    // A restart: a new process and a new boot session, before the application ran.
    bootSession = "6f1e5c0a-boot-B";
    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(true);
    SandboxSpy::consumeCalls.clear();
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_TRUE(SandboxSpy::consumeCalls.empty());
    EXPECT_EQ(keysOf(GltfFolderTokenStore::retainedFoldersForTesting()), (std::vector<std::string>{a}));
}

TEST_F(FolderTokenStoreTest, AnExtensionFollowsARenamedFolderAndRenewsItsBookmark) {
    const std::string old = folder("old");
    authorizeAsApplication({old});
    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(true);
    useDataHome("extension-data");
    GltfFolderTokenStore::activateSharedFolderAccess();

    const std::string renamed = root.str() + "/models/renamed";
    fs::rename(old, renamed);
    bootSession = "6f1e5c0a-boot-B";
    // The first pass is the process that finds the rename; the second reads the renewed bookmark
    // as it was saved.
    for (int process = 0; process < 2; ++process) {
        SCOPED_TRACE(process);  // the process that finds the move, then a later one
        GltfFolderTokenStore::resetProcessStateForTesting();
        Bundle::setRunsAsExtensionForTesting(true);
        GltfFolderTokenStore::activateSharedFolderAccess();

        // Granted and filed under the folder's new path.
        const auto retained = GltfFolderTokenStore::retainedFoldersForTesting();
        ASSERT_EQ(keysOf(retained), (std::vector<std::string>{renamed}));
        EXPECT_EQ(retained.at(renamed).path(), renamed);
        // authorizedFolders reports the new path too.
        EXPECT_EQ(GltfFolderTokenStore::authorizedFolders(), (std::vector<std::string>{renamed}));
        const auto own = bookmarks();
        ASSERT_EQ(keysOf(own), (std::vector<std::string>{renamed}));
        auto resolved = Bookmark::resolve(own.at(renamed), true);
        ASSERT_TRUE(resolved);
        EXPECT_FALSE(resolved->isStale);
        EXPECT_EQ(resolved->url.path(), renamed);
    }
}

TEST_F(FolderTokenStoreTest, AnExtensionLogsAFolderItCannotReopenAndRetriesLater) {
    const std::string a = folder("a");
    authorizeAsApplication({a});
    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(true);
    useDataHome("extension-data");
    GltfFolderTokenStore::activateSharedFolderAccess();
    const auto own = bookmarks();

    // A fresh extension process cannot reopen the deleted folder. It logs a retry line and keeps
    // its bookmark unchanged.
    fs::remove_all(a);
    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(true);
    GltfFolderTokenStore::activateSharedFolderAccess();
    const auto lines = folderAccessLog();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("Local folder access will retry: " + a + ": ", 0) == 0;
    }));
    EXPECT_TRUE(GltfFolderTokenStore::retainedFoldersForTesting().empty());
    EXPECT_EQ(bookmarks(), own);  // kept for a later try
}

TEST_F(FolderTokenStoreTest, AnExtensionKeepsADamagedBookmarksFileAsideAndRetainsItsFoldersAgain) {
    const std::string a = folder("a");
    authorizeAsApplication({a});
    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(true);
    useDataHome("extension-data");
    // root.write returns the path it wrote, which is the extension's own bookmarks file.
    const std::string own = root.write("extension-data/test_scene_loading/Orvalis/folderBookmarks.plist", "damaged");
    capture.clear();
    GltfFolderTokenStore::activateSharedFolderAccess();

    // The viewer's token still grants the folder. It is retained again and saved to a new
    // bookmarks file, while the damaged file is kept aside.
    EXPECT_EQ(GltfFolderTokenStore::consumedTokensForTesting().size(), 1u);
    EXPECT_EQ(keysOf(GltfFolderTokenStore::retainedFoldersForTesting()), (std::vector<std::string>{a}));
    EXPECT_EQ(keysOf(bookmarks()), (std::vector<std::string>{a}));
    EXPECT_EQ(test::readText(own + ".damaged"), "damaged");
    ASSERT_EQ(folderAccessLog().size(), 1u);
    EXPECT_NE(folderAccessLog()[0].find("\u201c" + own + ".damaged\u201d"), std::string::npos) << folderAccessLog()[0];

    // A second activation adds no further log line.
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_EQ(folderAccessLog().size(), 1u);
}

// --- What a grant covers ------------------------------------------------------------------------

// The folder a token or bookmark grants is the one it names, whatever key the file gives it:
// entries filed under another folder (here "/", which would cover every file) grant nothing.
TEST_F(FolderTokenStoreTest, AnEntryFiledUnderAnotherFolderGrantsNothing) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    authorizeAsApplication({a});
    // a's token, which is then filed under other keys.
    const std::string tokenOfA = readManifest().tokens.at(a);
    struct Case {
        const char* name;
        bool extension;
        GltfFolderTokenStore::TokenMap tokens;  // the manifest
        std::vector<std::pair<std::string, std::string>> bookmarks;  // key -> folder, security-scoped
        std::vector<std::string> granted;
    };
    // Each case pairs a manifest and the extension's bookmarks (key to the folder actually
    // bookmarked) with the folders expected to be granted.
    const Case cases[] = {
        {"a token filed under / in the viewer", false, {{"/", tokenOfA}}, {}, {}},
        {"a token filed under / in an extension", true, {{"/", tokenOfA}}, {}, {}},
        {"a token filed under another folder", true, {{b, tokenOfA}, {a, tokenOfA}}, {}, {a}},
        {"a bookmark filed under /", true, {}, {{"/", a}}, {}},
        {"a bookmark filed under another folder", true, {}, {{b, a}}, {}},
        {"a bookmark filed under its folder", true, {}, {{a, a}}, {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manifest lives under the real home, not the data folder, so one write serves either
        // role.
        ASSERT_TRUE(GltfFolderTokenStore::make()->writeManifest(c.tokens));
        useDataHome("extension-data");
        GltfFolderTokenStore::BookmarkMap own;
        // A security-scoped, read-only bookmark of target, filed under key.
        for (const auto& [key, target] : c.bookmarks)
            own[key] = *Bookmark::create(Url::fileURL(target, true), BookmarkOptions::securityScopeReadOnly);
        ASSERT_TRUE(GltfFolderTokenStore::saveBookmarks(own));
        GltfFolderTokenStore::resetProcessStateForTesting();
        Bundle::setRunsAsExtensionForTesting(c.extension);
        capture.clear();

        GltfFolderTokenStore::activateSharedFolderAccess();
        EXPECT_EQ(GltfFolderTokenStore::authorizedFolders(), c.granted);
        // The extension keeps no bookmark under a key that its folder does not have.
        for (const auto& [key, data] : bookmarks()) {
            auto resolved = Bookmark::resolve(data, false);
            ASSERT_TRUE(resolved);
            EXPECT_EQ(resolved->url.path(), key);
        }
        // Whenever some entry was refused, a line starting "Ignoring the folder " must be logged.
        if (c.granted.size() != c.tokens.size() + c.bookmarks.size()) {
            const auto lines = folderAccessLog();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.rfind("Ignoring the folder ", 0) == 0;
            }));
        }
        // Once the manifest is gone, nothing that was refused comes back.
        ASSERT_TRUE(GltfFolderTokenStore::make()->writeManifest({}));
        GltfFolderTokenStore::resetProcessStateForTesting();
        Bundle::setRunsAsExtensionForTesting(c.extension);
        GltfFolderTokenStore::activateSharedFolderAccess();
        const auto after = GltfFolderTokenStore::authorizedFolders();
        EXPECT_EQ(std::count(after.begin(), after.end(), "/"), 0);
        EXPECT_EQ(std::count(after.begin(), after.end(), b), 0);
        // Back to the viewer's folder for the next case's manifest write.
        useDataHome("app-data");
    }
}

// A token of the earlier format (no signature), or one whose fields were changed, is no
// grant: it is logged, with what the user does about it.
TEST_F(FolderTokenStoreTest, UnsignedOrAlteredTokensAreRefusedAndLogged) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    authorizeAsApplication({a});
    const std::string token = readManifest().tokens.at(a);
    // Keeps the token up to its last ';' and puts the fixed prefix in place of its first field.
    std::string earlier = token.substr(0, token.rfind(';'));
    earlier.replace(0, earlier.find(';'), "orvalis-sbx1");
    std::string altered = token;
    // Lowercase hex of each path byte, two digits per byte: '/' (0x2f) gives "2f". a and b have
    // paths of equal length, so the swap keeps the token's length.
    const std::string hexA = [&] {
        std::string out;
        for (unsigned char c : a) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
        return out;
    }();
    std::string hexB;
    for (unsigned char c : b) hexB += "0123456789abcdef"[c >> 4], hexB += "0123456789abcdef"[c & 15];
    // a's hex inside the token is replaced with b's, leaving every other field as issued.
    altered.replace(altered.find(hexA), hexA.size(), hexB);

    // The shortened token is filed under a and the altered one under b, each under the folder it
    // names.
    ASSERT_TRUE(GltfFolderTokenStore::make()->writeManifest({{a, earlier}, {b, altered}}));
    GltfFolderTokenStore::resetProcessStateForTesting();
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_TRUE(GltfFolderTokenStore::authorizedFolders().empty());
    EXPECT_TRUE(GltfFolderTokenStore::consumedTokensForTesting().empty());
    EXPECT_TRUE(logged("Some folder tokens could not be consumed. A subsequent request will retry."));
    EXPECT_TRUE(logged("A folder token that was issued by an earlier version, or whose folder was replaced, stays "
                       "refused: starting Orvalis, or authorizing the folder again, issues a new one."));

    // Restoring at launch issues signed tokens again.
    ASSERT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());
    GltfFolderTokenStore::resetProcessStateForTesting();
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_EQ(GltfFolderTokenStore::authorizedFolders(), std::vector<std::string>{a});
}

// What an earlier version stored stays authorized: its unsealed bookmarks are sealed anew at
// the viewer's launch, when nobody but the user can have written their file; from a file
// that others could write they are dropped, so that no later save makes them look the
// user's own. Bookmark data sealed by no key of the user's (written by hand) is never turned
// into a token; it is kept, and logged.
TEST_F(FolderTokenStoreTest, AtLaunchOnlyTheUsersOwnEarlierBookmarksAreSealedAndForgedOnesGrantNothing) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    // The other-user folder has no link to the shared key folder, so its seal comes from a
    // different key.
    auto sealedElsewhere = [&](const std::string& path) {
        useDataHome("other-user");  // a key of its own
        auto data = Bookmark::create(Url::fileURL(path, true), BookmarkOptions::plain);
        useDataHome("app-data");
        return *data;
    };
    // The bookmark's seal field is replaced by 32 zero bytes.
    auto zeroSealed = [&](const std::string& path) {
        auto dict = *decodePropertyList(*Bookmark::create(Url::fileURL(path, true), BookmarkOptions::plain))->asDictionary();
        dict.insert_or_assign("seal", PropertyList::fromData(std::vector<std::uint8_t>(32, 0)));
        return *encodeBinaryPropertyList(PropertyList(std::move(dict)));
    };
    auto earlier = [](const std::string& path) { return test::unsealedBookmarkData(path, false); };
    enum class Then { sealed, dropped, keptUnused };
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>(const std::string&)> data;
        mode_t mode;
        Then then;
    };
    // Earlier-format bookmarks are sealed when only the user can write the file (0600 and 0644)
    // and dropped when the group or others can (0660 and 0666). Seals from any other key stay
    // unused.
    const Case cases[] = {
        {"earlier format, the user's private file", earlier, 0600, Then::sealed},
        {"earlier format, readable by others", earlier, 0644, Then::sealed},
        {"earlier format, the group may write", earlier, 0660, Then::dropped},
        {"earlier format, anyone may write", earlier, 0666, Then::dropped},
        {"sealed with another key", sealedElsewhere, 0600, Then::keptUnused},
        {"a seal of zeros", zeroSealed, 0600, Then::keptUnused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = c.data(a);
        ASSERT_TRUE(GltfFolderTokenStore::saveBookmarks({{a, stored}}));
        // The mode is set after the save, so the store sees it at restore time.
        ASSERT_EQ(::chmod(GltfFolderTokenStore::bookmarksURL()->path().c_str(), c.mode), 0);
        capture.clear();

        EXPECT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());
        const auto saved = bookmarks();
        const auto lines = folderAccessLog();
        switch (c.then) {
            case Then::sealed: {
                EXPECT_EQ(keysOf(readManifest().tokens), (std::vector<std::string>{a}));
                ASSERT_EQ(keysOf(saved), (std::vector<std::string>{a}));
                auto resolved = Bookmark::resolve(saved.at(a), false);
                ASSERT_TRUE(resolved) << resolved.error().message;
                EXPECT_EQ(resolved->url.path(), a);
                EXPECT_TRUE(logged("Sealed the folder bookmark of an earlier version: " + a));
                break;
            }
            case Then::dropped:
                EXPECT_TRUE(readManifest().tokens.empty());
                EXPECT_TRUE(saved.empty());
                EXPECT_TRUE(logged("Ignoring the unsealed folder bookmark filed under " + a +
                                   ": its file could have been written by another user."));
                break;
            case Then::keptUnused:
                EXPECT_TRUE(readManifest().tokens.empty());
                ASSERT_EQ(keysOf(saved), (std::vector<std::string>{a}));
                EXPECT_EQ(saved.at(a), stored);
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                    return line.rfind("Unable to restore folder " + a + ": ", 0) == 0;
                }));
                break;
        }
        // The next launch, with the file private now, grants nothing more.
        capture.clear();
        EXPECT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());
        EXPECT_EQ(readManifest().tokens.size(), c.then == Then::sealed ? 1u : 0u);
        EXPECT_FALSE(logged("Sealed the folder bookmark of an earlier version: " + a));
    }
    // A forged entry beside a good one costs only itself.
    ASSERT_TRUE(GltfFolderTokenStore::saveBookmarks({{a, zeroSealed(a)}}));
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(b, true)));
    EXPECT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());
    EXPECT_EQ(keysOf(readManifest().tokens), (std::vector<std::string>{b}));
}

// An earlier version's bookmarks in a file that others could write are not laundered by an
// authorization either: the save that follows leaves them out.
TEST_F(FolderTokenStoreTest, AnAuthorizationDoesNotCarryOverUnsealedBookmarksOfAFileOthersCouldWrite) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    // An earlier-format bookmark sits in a file anyone may write.
    ASSERT_TRUE(GltfFolderTokenStore::saveBookmarks({{a, test::unsealedBookmarkData(a, false)}}));
    ASSERT_EQ(::chmod(GltfFolderTokenStore::bookmarksURL()->path().c_str(), 0666), 0);
    ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL(b, true)));
    // The save after b's authorization leaves a's unsealed bookmark out.
    EXPECT_EQ(keysOf(bookmarks()), (std::vector<std::string>{b}));
    ASSERT_TRUE(GltfFolderTokenStore::restoreAuthorizedFolders());
    EXPECT_EQ(keysOf(readManifest().tokens), (std::vector<std::string>{b}));
}

// An extension's own bookmarks grant a folder only when they are sealed: bookmarks of the
// earlier format, or written by hand, grant nothing (even in the user's private file) and
// stay until a token of the viewer's grants the folder and a sealed bookmark replaces them.
TEST_F(FolderTokenStoreTest, AnExtensionGrantsNoFolderFromUnsealedOrForgedBookmarks) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    useDataHome("extension-data");
    // The seal field is filled with 32 bytes of 7.
    auto forged = *decodePropertyList(*Bookmark::create(Url::fileURL(b, true), BookmarkOptions::securityScopeReadOnly))
                       ->asDictionary();
    forged.insert_or_assign("seal", PropertyList::fromData(std::vector<std::uint8_t>(32, 7)));
    const GltfFolderTokenStore::BookmarkMap written{{a, test::unsealedBookmarkData(a, true)},
                                                   {b, *encodeBinaryPropertyList(PropertyList(std::move(forged)))}};
    ASSERT_TRUE(GltfFolderTokenStore::saveBookmarks(written));
    Bundle::setRunsAsExtensionForTesting(true);
    // Neither bookmark grants anything, and the file is left exactly as written.
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_TRUE(GltfFolderTokenStore::authorizedFolders().empty());
    EXPECT_FALSE(SecurityScopedAccess::isAccessing(Url::fileURL(a, true)));
    EXPECT_EQ(bookmarks(), written);

    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(false);
    // Once the viewer issues a token for a, the extension grants a and saves a sealed bookmark for
    // it.
    authorizeAsApplication({a});
    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(true);
    useDataHome("extension-data");
    GltfFolderTokenStore::activateSharedFolderAccess();
    EXPECT_EQ(GltfFolderTokenStore::authorizedFolders(), std::vector<std::string>{a});
    EXPECT_TRUE(Bookmark::resolve(bookmarks().at(a), true));
}

// A grant is the folder as it was granted: once its path holds another folder (here a link
// put in place of the renamed folder), a process that consumed its token, or keeps it open
// from its bookmark, reads nothing there at its next load; the folder back in place is
// granted again.
TEST_F(FolderTokenStoreTest, AGrantedFolderReplacedAtItsPathIsNotGrantedAtTheNextLoad) {
    const std::string a = folder("a");
    const std::string secret = folder("secret");
    authorizeAsApplication({a});
    // The same steps run for the viewer and then for an extension, each in a fresh process state.
    for (const bool extension : {false, true}) {
        SCOPED_TRACE(extension ? "an extension" : "the viewer");
        GltfFolderTokenStore::resetProcessStateForTesting();
        Bundle::setRunsAsExtensionForTesting(extension);
        useDataHome(extension ? "extension-data" : "app-data");
        GltfFolderTokenStore::activateSharedFolderAccess();
        ASSERT_EQ(GltfFolderTokenStore::authorizedFolders(), std::vector<std::string>{a});

        fs::rename(a, a + "-moved");
        // A link to another folder now stands where a was.
        fs::create_directory_symlink(secret, a);
        capture.clear();
        GltfFolderTokenStore::activateSharedFolderAccess();
        EXPECT_TRUE(GltfFolderTokenStore::authorizedFolders().empty());
        EXPECT_TRUE(logged("The authorized folder " + a +
                           " is gone or is not the folder that was authorized: nothing in it is read."));

        // With the link removed and the folder moved back, the next load grants a again.
        fs::remove(a);
        fs::rename(a + "-moved", a);
        GltfFolderTokenStore::activateSharedFolderAccess();
        EXPECT_EQ(GltfFolderTokenStore::authorizedFolders(), std::vector<std::string>{a});
    }
}

// --- Between processes -----------------------------------------------------------------------

TEST_F(FolderTokenStoreTest, TheSandboxLibraryIsLinkedEvenThoughNothingCallsItDirectly) {
    // Both functions must resolve through the default search scope.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "sandbox_extension_issue_file"), nullptr);
    EXPECT_NE(dlsym(RTLD_DEFAULT, "sandbox_extension_consume"), nullptr);
}

TEST_F(FolderTokenStoreTest, TwoProcessesWritingTheManifestNeverLeaveAPartialFile) {
    auto store = GltfFolderTokenStore::make();
    ASSERT_TRUE(store);
    // fork returns 0 in the child, which runs the loop. The parent gets the child's pid back.
    // _exit ends the child without the test framework's exit handlers.
    auto writer = [&](char tag) -> pid_t {
        const pid_t child = fork();
        if (child != 0) return child;
        // Large enough that a torn write would be visible.
        for (int round = 0; round < 80; ++round) {
            GltfFolderTokenStore::TokenMap tokens;
            for (int i = 0; i < 200 + round; ++i)
                tokens["/folders/" + std::string(1, tag) + std::to_string(i)] = std::string(60, tag) + std::to_string(round);
            if (!store->writeManifest(tokens)) _exit(2);
        }
        _exit(0);
    };
    const pid_t first = writer('a');
    const pid_t second = writer('b');
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);

    int reads = 0;
    int exited = 0;
    int statuses[2] = {-1, -1};
    // The parent keeps reading while either child runs. Every file read must decode, and all its
    // tokens must start with one writer's tag.
    while (exited < 2) {
        if (fileExists(manifestPath())) {
            auto bytes = readFile(manifestPath());
            ASSERT_TRUE(bytes) << bytes.error().message;
            auto manifest = Manifest::decode(*bytes);
            ASSERT_TRUE(manifest) << manifest.error().message;
            // One writer's map, whole: every token of one file carries the same tag.
            ASSERT_FALSE(manifest->tokens.empty());
            const char tag = manifest->tokens.begin()->second.front();
            for (const auto& [path, token] : manifest->tokens) ASSERT_EQ(token.front(), tag);
            ++reads;
        }
        for (int i = 0; i < 2; ++i) {
            const pid_t child = i == 0 ? first : second;
            if (statuses[i] == -1) {
                int status = 0;
                // WNOHANG lets the loop keep reading instead of blocking on a child.
                if (waitpid(child, &status, WNOHANG) == child) {
                    statuses[i] = status;
                    ++exited;
                }
            }
        }
    }
    for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(reads, 0);
    // The last round of either writer is round 79, so the file ends with 200 + 79 = 279 entries.
    auto final = store->currentTokens();
    ASSERT_TRUE(final);
    EXPECT_EQ(final->size(), 279u);  // the last round of either writer
}

}  // namespace
}  // namespace orvalis
