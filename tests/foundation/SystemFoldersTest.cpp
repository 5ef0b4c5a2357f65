/*
 * Checks two lookups that read from the system: BootSession, which reads the kernel's per-boot
 * identifier from a file, and SystemFolders, which derives the XDG data and config folders and a
 * per-application support folder from the environment, the account's real home and the main
 * bundle. Both classes take a replaceable source function, so a test installs a fake and restores
 * the default by passing an empty function. The fixture does this for the real-home source,
 * pointing it at a fresh temporary folder for each test. Bundle::setMainBundlePath is
 * process-wide, so tests that set it clear it again with an empty path before returning.
 */
#include "platform/foundation/SystemFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/foundation/BootSession.h"
#include "platform/foundation/Bundle.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

TEST(BootSessionTest, ReadsTheIdentifierFileWithoutItsLineBreak) {
    test::TempDir temp;
    // The trailing line break is dropped, while a file without one is returned whole.
    EXPECT_EQ(BootSession::readIdentifierFile(temp.write("id", "0b3c-77\n")), "0b3c-77");
    EXPECT_EQ(BootSession::readIdentifierFile(temp.write("bare", "abc")), "abc");
    // An empty file and a file holding only a line break both give no identifier, so an empty
    // string never comes back as a valid value.
    EXPECT_FALSE(BootSession::readIdentifierFile(temp.write("empty", "")));
    EXPECT_FALSE(BootSession::readIdentifierFile(temp.write("newline only", "\n")));
    // A missing file fails the same way as an empty one rather than raising an error.
    EXPECT_FALSE(BootSession::readIdentifierFile(temp.str() + "/absent"));
}

TEST(BootSessionTest, TheKernelsIdentifierIsAStableUuid) {
    // The test is skipped rather than failed where the proc file cannot be read.
    if (access("/proc/sys/kernel/random/boot_id", R_OK) != 0) GTEST_SKIP() << "no boot_id on this system";
    const auto first = BootSession::identifier();
    ASSERT_TRUE(first);
    // 36 is the length of a UUID in text form: 32 hex digits plus 4 hyphens. Streaming *first
    // makes a failure print the value.
    EXPECT_EQ(first->size(), 36u) << *first;
    EXPECT_EQ(first->find('\n'), std::string::npos);
    // A second call within the same boot must give the same value.
    EXPECT_EQ(BootSession::identifier(), first);
}

TEST(BootSessionTest, TestsCanReplaceTheSource) {
    BootSession::setSourceForTesting([] { return std::optional<std::string>("boot-1"); });
    EXPECT_EQ(BootSession::identifier(), "boot-1");
    // An empty string from the source counts as no identifier, just like an empty optional.
    BootSession::setSourceForTesting([] { return std::optional<std::string>(""); });
    EXPECT_FALSE(BootSession::identifier());
    BootSession::setSourceForTesting([] { return std::optional<std::string>(); });
    EXPECT_FALSE(BootSession::identifier());
    // An empty function restores the kernel file as the source. The check below is guarded
    // because, without boot_id, the default source has nothing to read.
    BootSession::setSourceForTesting({});
    if (access("/proc/sys/kernel/random/boot_id", R_OK) == 0) {
        EXPECT_NE(BootSession::identifier(), "boot-1");
    }
}

class SystemFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, so home is read at call time. home is a member and is already
        // built when SetUp runs.
        SystemFolders::setRealHomeSourceForTesting([this] { return std::optional<std::string>(home.str()); });
    }
    // Resetting here keeps the fake from leaking into later tests in the same binary.
    void TearDown() override { SystemFolders::setRealHomeSourceForTesting({}); }
    test::TempDir home;
};

TEST_F(SystemFoldersTest, TheDefaultRealHomeIgnoresHOME) {
    // This undoes the fixture's fake so the default source, the password-database entry for the
    // current uid, is used.
    SystemFolders::setRealHomeSourceForTesting({});
    const struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    test::TempDir fakeHome;
    // HOME is pointed elsewhere to show that the result comes from getpwuid and not from the
    // environment.
    test::ScopedEnv env("HOME", fakeHome.str());
    EXPECT_EQ(SystemFolders::realHomeDirectory(), std::string(entry->pw_dir));
    EXPECT_NE(SystemFolders::realHomeDirectory(), fakeHome.str());
}

TEST_F(SystemFoldersTest, XdgFoldersComeFromTheEnvironmentOrTheRealHome) {
    test::TempDir xdg;
    {
        test::ScopedEnv data("XDG_DATA_HOME", xdg.str() + "/data");
        test::ScopedEnv config("XDG_CONFIG_HOME", xdg.str() + "/config");
        EXPECT_EQ(SystemFolders::dataHome(), xdg.str() + "/data");
        EXPECT_EQ(SystemFolders::configHome(), xdg.str() + "/config");
    }
    {
        // A relative value is ignored, as the XDG rules say; so is HOME.
        test::ScopedEnv data("XDG_DATA_HOME", "relative/data");
        test::ScopedEnv config("XDG_CONFIG_HOME", "");
        test::ScopedEnv homeEnv("HOME", xdg.str());
        // A relative XDG_DATA_HOME and an empty XDG_CONFIG_HOME are both unusable, so the
        // fallbacks are built from the fixture's real home, not from HOME.
        EXPECT_EQ(SystemFolders::dataHome(), home.str() + "/.local/share");
        EXPECT_EQ(SystemFolders::configHome(), home.str() + "/.config");
    }
}

TEST_F(SystemFoldersTest, NoHomeIsAnError) {
    // With no real home and an empty XDG_DATA_HOME, no path can be built.
    SystemFolders::setRealHomeSourceForTesting([] { return std::optional<std::string>(); });
    test::ScopedEnv data("XDG_DATA_HOME", "");
    auto folder = SystemFolders::dataHome();
    // dataHome reports an error, and the support directory, which sits under the data home, fails
    // as well.
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().domain, kSystemFoldersErrorDomain);
    EXPECT_FALSE(SystemFolders::applicationSupportDirectory());
}

TEST_F(SystemFoldersTest, ApplicationSupportIsNamedAfterTheBundleOrTheExecutable) {
    test::TempDir xdg;
    test::ScopedEnv data("XDG_DATA_HOME", xdg.str());
    // executableName is expected to match this test binary's file name.
    EXPECT_EQ(SystemFolders::executableName(), "test_foundation_services");

    // An empty main-bundle path means there is no bundle, so the folder is named after the
    // executable.
    Bundle::setMainBundlePath("");
    EXPECT_EQ(SystemFolders::applicationSupportDirectory(), xdg.str() + "/test_foundation_services");

    test::TempDir bundles;
    bundles.write("Thing.appex/Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                  "<string>com.example.Thing.Extension</string></dict></plist>");
    // When the bundle's Info.plist has a CFBundleIdentifier, that identifier replaces the
    // executable name as the folder name.
    Bundle::setMainBundlePath(bundles.str() + "/Thing.appex");
    EXPECT_EQ(SystemFolders::applicationSupportDirectory(), xdg.str() + "/com.example.Thing.Extension");
    Bundle::setMainBundlePath("");
}

}  // namespace
}  // namespace orvalis
