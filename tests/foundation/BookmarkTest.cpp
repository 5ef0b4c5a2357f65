/*
 * Tests for Bookmark creation and resolution, the seal that binds bookmark data to the user's key,
 * and the security-scoped access that only a scoped, sealed, resolved bookmark grants. Each test
 * makes folders under a fresh temporary directory. It builds data with Bookmark::create, then
 * changes the filesystem or the data. It calls Bookmark::resolve or resolveUnsealed and checks the
 * resolved path and staleness, or the error's domain, code and message. The fixture points
 * XDG_DATA_HOME at a private directory, so each test seals under its own key, and one test swaps
 * SymbolLookup and restores it.
 */
#include "platform/foundation/Bookmark.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecurityScopedAccess.h"
#include "platform/foundation/SymbolLookup.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

namespace fs = std::filesystem;

class BookmarkTest : public ::testing::Test {
protected:
    // create_directories also makes missing parents, so nested names such as "a/b" work, and tests
    // compare resolved paths with the string returned here.
    std::string makeFolder(const std::string& relative) {
        const auto path = temp.path() / relative;
        fs::create_directories(path);
        return path.string();
    }
    test::TempDir temp;
    // The user's key, which seals bookmarks, is made in a data folder of the test's own.
    test::TempDir data;
    // Members initialise in declaration order, so data already exists when the variable is set to
    // its path, and the variable is restored before data is removed.
    test::ScopedEnv dataHome{"XDG_DATA_HOME", data.str()};
};

TEST_F(BookmarkTest, ResolvesAFolderThatStayedWhereItWas) {
    const std::string folder = makeFolder("models");
    auto data = Bookmark::create(Url::fileURL(folder, true), BookmarkOptions::plain);
    ASSERT_TRUE(data) << data.error().message;
    auto resolved = Bookmark::resolve(*data, false);
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_FALSE(resolved->isStale);
    EXPECT_EQ(resolved->url.path(), folder);
    EXPECT_TRUE(resolved->url.hasDirectoryPath());
}

TEST_F(BookmarkTest, StandardizesThePathItRecords) {
    const std::string folder = makeFolder("a/b");
    // The folder x does not exist, so create must reduce temp/a/./x/../b/ to temp/a/b by the text
    // alone, dropping the trailing slash, and the result must equal makeFolder's path.
    auto data = Bookmark::create(Url::fileURL(temp.str() + "/a/./x/../b/", true), BookmarkOptions::plain);
    ASSERT_TRUE(data) << data.error().message;
    auto resolved = Bookmark::resolve(*data, false);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url.path(), folder);
}

TEST_F(BookmarkTest, FindsAFolderRenamedWithinItsParentAndReportsItStale) {
    const std::string folder = makeFolder("parent/old name");
    auto data = Bookmark::create(Url::fileURL(folder, true), BookmarkOptions::plain);
    ASSERT_TRUE(data);
    const std::string renamed = temp.str() + "/parent/new name";
    // Only the last path component changes, and the parent stays put; resolve must still find the
    // folder and flag the data stale.
    fs::rename(folder, renamed);
    auto resolved = Bookmark::resolve(*data, false);
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_TRUE(resolved->isStale);
    EXPECT_EQ(resolved->url.path(), renamed);

    // A bookmark made anew at the new place is not stale.
    auto renewed = Bookmark::create(resolved->url, BookmarkOptions::plain);
    ASSERT_TRUE(renewed);
    auto again = Bookmark::resolve(*renewed, false);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isStale);
}

TEST_F(BookmarkTest, FailsForAFolderMovedElsewhereOrRemovedOrReplaced) {
    struct Case {
        const char* name;
        // A plain function pointer accepts only captureless lambdas, so each case gets folder and
        // root as arguments.
        void (*change)(const std::string& folder, const std::string& root);
        int code;
    };
    // Moving to another parent and removal expect one code; a different folder at the same path
    // expects another.
    const Case cases[] = {
        {"moved to another parent",
         [](const std::string& folder, const std::string& root) {
             fs::create_directories(root + "/elsewhere");
             fs::rename(folder, root + "/elsewhere/f");
         },
         2},
        {"removed", [](const std::string& folder, const std::string&) { fs::remove_all(folder); }, 2},
        {"replaced by another folder at its path",
         [](const std::string& folder, const std::string& root) {
             // The path now holds a new, empty folder while the original sits under a new name in
             // the same parent, so a match by path alone is not enough.
             fs::rename(folder, root + "/p/renamed");
             fs::create_directories(folder);
         },
         3},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root, so one case's moves and removals cannot touch another's
        // folder.
        const std::string root = makeFolder("case" + std::to_string(index++));
        const std::string folder = root + "/p/f";
        fs::create_directories(folder);
        auto data = Bookmark::create(Url::fileURL(folder, true), BookmarkOptions::plain);
        ASSERT_TRUE(data);
        c.change(folder, root);
        auto resolved = Bookmark::resolve(*data, false);
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().domain, kBookmarkErrorDomain);
        EXPECT_EQ(resolved.error().code, c.code);
        // The message must name the bookmarked path so the user can tell which folder was lost.
        EXPECT_NE(resolved.error().message.find(folder), std::string::npos) << resolved.error().message;
    }
}

TEST_F(BookmarkTest, RefusesDamagedOrForeignData) {
    const std::string folder = makeFolder("f");
    auto good = Bookmark::create(Url::fileURL(folder, true), BookmarkOptions::plain);
    ASSERT_TRUE(good);
    // The first half of valid bookmark bytes, cut at size / 2.
    std::vector<std::uint8_t> truncated(good->begin(), good->begin() + good->size() / 2);
    // A valid binary property list with a matching "path" entry, but not produced by create, so it
    // carries none of create's other entries.
    auto foreign = encodeBinaryPropertyList(PropertyList(PropertyList::Dictionary{{"path", PropertyList::fromString(folder)}}));
    ASSERT_TRUE(foreign);
    // Empty input, two stray bytes, truncated data and foreign data all fail with the same code.
    const std::vector<std::uint8_t> cases[] = {{}, {'x', 'y'}, truncated, *foreign};
    for (const auto& data : cases) {
        auto resolved = Bookmark::resolve(data, false);
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().code, 1);
    }
}

// Bookmark data grants a folder only when this user's key sealed it: data written by hand,
// altered, sealed under another key, or of the earlier unsealed format resolves to nothing
// and opens no security-scoped access.
TEST_F(BookmarkTest, OnlyDataSealedWithTheUsersKeyResolves) {
    const std::string granted = makeFolder("granted");
    const std::string secret = makeFolder("secret");
    auto good = Bookmark::create(Url::fileURL(granted, true), BookmarkOptions::securityScopeReadOnly);
    ASSERT_TRUE(good) << good.error().message;
    // dictionaryOf dereferences without checks, which holds only because good is known to decode
    // to a dictionary.
    auto dictionaryOf = [](const std::vector<std::uint8_t>& data) { return *decodePropertyList(data)->asDictionary(); };
    auto encoded = [](PropertyList::Dictionary dict) { return *encodeBinaryPropertyList(PropertyList(std::move(dict))); };
    struct stat secretInfo {};
    ASSERT_EQ(::stat(secret.c_str(), &secretInfo), 0);

    // The granted folder's seal on the secret folder's path and inode.
    auto moved = dictionaryOf(*good);
    // Keeps granted's seal but swaps in secret's path and inode, so a seal not covering these
    // fields would let secret through.
    moved.insert_or_assign("path", PropertyList::fromString(secret));
    moved.insert_or_assign("inode", PropertyList::fromInteger(static_cast<std::int64_t>(secretInfo.st_ino)));
    auto zeros = moved;
    // Replaces the seal with a 32-byte value that this user's key did not produce.
    zeros.insert_or_assign("seal", PropertyList::fromData(std::vector<std::uint8_t>(32, 0)));
    auto unsealed = moved;
    unsealed.erase("seal");
    std::vector<std::uint8_t> foreign;
    {
        // Leaving the block restores XDG_DATA_HOME before the cases run, so foreign is sealed
        // under a key other than the one resolve uses.
        test::TempDir otherUser;
        test::ScopedEnv otherKey("XDG_DATA_HOME", otherUser.str());
        foreign = *Bookmark::create(Url::fileURL(secret, true), BookmarkOptions::securityScopeReadOnly);
    }

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        int code;
    };
    const Case cases[] = {
        {"another folder under the seal", encoded(moved), kBookmarkDamaged},
        {"a seal of zeros", encoded(zeros), kBookmarkDamaged},
        {"no seal", encoded(unsealed), kBookmarkDamaged},
        {"sealed with another user's key", foreign, kBookmarkDamaged},
        {"the earlier, unsealed format", test::unsealedBookmarkData(secret, true), kBookmarkUnsealed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto resolved = Bookmark::resolve(c.data, /*withSecurityScope=*/true);
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().domain, kBookmarkErrorDomain);
        EXPECT_EQ(resolved.error().code, c.code);
        EXPECT_NE(resolved.error().message.find(secret), std::string::npos) << resolved.error().message;
        // After every refusal the secret folder must still be closed to security-scoped access.
        EXPECT_FALSE(SecurityScopedAccess::start(Url::fileURL(secret, true)));
    }
    // The untouched data still resolves, so the refusals above come from the changes and not from
    // the key or the folders.
    auto resolved = Bookmark::resolve(*good, true);
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_EQ(resolved->url.path(), granted);
}

// What an earlier version stored resolves for carrying over (never with security scope),
// and only data of that format does.
TEST_F(BookmarkTest, UnsealedDataOfTheEarlierFormatResolvesOnlyWhenAskedFor) {
    const std::string folder = makeFolder("parent/earlier");
    const auto earlier = test::unsealedBookmarkData(folder, /*securityScoped=*/true);
    const std::string renamed = temp.str() + "/parent/renamed";
    fs::rename(folder, renamed);
    // resolveUnsealed follows the rename within the parent and reports staleness, as resolve does
    // for sealed data.
    auto resolved = Bookmark::resolveUnsealed(earlier);
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_TRUE(resolved->isStale);
    EXPECT_EQ(resolved->url.path(), renamed);
    // Although the earlier data was made security-scoped, resolving it this way never opens
    // access.
    EXPECT_FALSE(SecurityScopedAccess::start(resolved->url));

    auto sealed = Bookmark::create(Url::fileURL(renamed, true), BookmarkOptions::securityScopeReadOnly);
    ASSERT_TRUE(sealed);
    // Sealed data is not of the earlier format, so resolveUnsealed refuses it as damaged.
    auto refused = Bookmark::resolveUnsealed(*sealed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, kBookmarkDamaged);
}

// Without the sandbox functions nothing can be sealed, so no bookmark is made or resolved.
TEST_F(BookmarkTest, WithoutTheSealingFunctionsNoBookmarkIsMadeOrResolved) {
    const std::string folder = makeFolder("f");
    auto made = Bookmark::create(Url::fileURL(folder, true), BookmarkOptions::plain);
    ASSERT_TRUE(made);
    // Every symbol lookup now returns nullptr; the hook is reset before any ASSERT, so a failure
    // cannot leave it in place for later tests.
    SymbolLookup::setForTesting([](const std::string&) -> void* { return nullptr; });
    auto notMade = Bookmark::create(Url::fileURL(folder, true), BookmarkOptions::plain);
    // Data sealed while the functions existed is still refused as damaged once they are gone.
    auto notResolved = Bookmark::resolve(*made, false);
    SymbolLookup::setForTesting({});
    ASSERT_FALSE(notMade);
    EXPECT_EQ(notMade.error().code, kBookmarkNotMade);
    EXPECT_NE(notMade.error().message.find("sandbox_extension_seal is unavailable"), std::string::npos);
    ASSERT_FALSE(notResolved);
    EXPECT_EQ(notResolved.error().code, kBookmarkDamaged);
}

TEST_F(BookmarkTest, CannotBookmarkWhatDoesNotExist) {
    // The message must name the missing path.
    auto data = Bookmark::create(Url::fileURL(temp.str() + "/missing", true), BookmarkOptions::plain);
    ASSERT_FALSE(data);
    EXPECT_NE(data.error().message.find("missing"), std::string::npos);
}

// A folder whose name is not UTF-8 (Latin-1 here) is refused with a message: stored, its
// path would come back cut short or as its parent, a broader grant than the one given. A
// UTF-8 name comes back byte for byte.
TEST_F(BookmarkTest, RefusesPathsThatWouldNotReadBackAndKeepsUtf8OnesExactly) {
    // Each name holds bytes that do not form valid UTF-8, and each must be refused at create time.
    for (const char* name : {"r\xE9sum\xE9s", "\xBD", "a\xC0\x80"}) {
        SCOPED_TRACE(name);
        const std::string folder = makeFolder(name);
        auto data = Bookmark::create(Url::fileURL(folder, true), BookmarkOptions::plain);
        ASSERT_FALSE(data);
        EXPECT_NE(data.error().message.find("not valid UTF-8"), std::string::npos) << data.error().message;
    }
    // A name with multi-byte UTF-8 sequences must resolve to exactly the same bytes.
    const std::string folder = makeFolder("r\xC3\xA9sum\xC3\xA9s \xF0\x9F\x93\x81");
    auto data = Bookmark::create(Url::fileURL(folder, true), BookmarkOptions::plain);
    ASSERT_TRUE(data) << data.error().message;
    auto resolved = Bookmark::resolve(*data, false);
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_EQ(resolved->url.path(), folder);
}

TEST_F(BookmarkTest, SecurityScopedAccessStartsOnlyOnScopedResolvedURLs) {
    const std::string plainFolder = makeFolder("plain");
    const std::string scopedFolder = makeFolder("scoped");
    const std::string unresolvedFolder = makeFolder("unresolved");

    // A URL the process made itself: no access.
    EXPECT_FALSE(SecurityScopedAccess::start(Url::fileURL(unresolvedFolder, true)));

    // A plain bookmark, resolved with security scope: no access.
    auto plain = Bookmark::create(Url::fileURL(plainFolder, true), BookmarkOptions::plain);
    ASSERT_TRUE(plain);
    auto plainResolved = Bookmark::resolve(*plain, true);
    ASSERT_TRUE(plainResolved);
    EXPECT_FALSE(SecurityScopedAccess::start(plainResolved->url));

    // A security-scoped bookmark resolved without security scope: no access yet.
    auto scoped = Bookmark::create(Url::fileURL(scopedFolder, true), BookmarkOptions::securityScopeReadOnly);
    ASSERT_TRUE(scoped);
    auto unscoped = Bookmark::resolve(*scoped, false);
    ASSERT_TRUE(unscoped);
    EXPECT_FALSE(SecurityScopedAccess::start(unscoped->url));

    // Resolved with security scope: access starts, counts, and ends.
    auto resolved = Bookmark::resolve(*scoped, true);
    ASSERT_TRUE(resolved);
    // Starts are counted: two starts need two stops before isAccessing turns false.
    ASSERT_TRUE(SecurityScopedAccess::start(resolved->url));
    ASSERT_TRUE(SecurityScopedAccess::start(resolved->url));
    EXPECT_TRUE(SecurityScopedAccess::isAccessing(resolved->url));
    SecurityScopedAccess::stop(resolved->url);
    EXPECT_TRUE(SecurityScopedAccess::isAccessing(resolved->url));
    SecurityScopedAccess::stop(resolved->url);
    EXPECT_FALSE(SecurityScopedAccess::isAccessing(resolved->url));
    SecurityScopedAccess::stop(resolved->url);  // one stop too many does nothing

    // Once the folder is gone it is not readable: no access.
    fs::remove_all(scopedFolder);
    // A URL that was granted access earlier is refused once its folder no longer exists.
    EXPECT_FALSE(SecurityScopedAccess::start(resolved->url));
}

}  // namespace
}  // namespace orvalis
