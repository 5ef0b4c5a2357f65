/*
 * Checks how the app log chooses its subsystem name and how its loggers write. A pure rule takes a
 * bundle identifier or falls back to a fixed name. The live value is fixed the first time it is
 * read from the main bundle. Loggers of one category write under that subsystem and show text
 * arguments as <private>. These tests rely on the global test environment having installed the
 * test bundle before they run.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "CommonCoreTestEnvironment.h"
#include "common-core/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"

namespace orvalis {
namespace {

TEST(AppLogTest, SubsystemRuleTakesABundleIdentifierElseTheFallback) {
    struct Case {
        std::optional<std::string> identifier;
        std::string expected;
    };
    // An empty identifier counts as no identifier, so it gets the same fallback as nullopt.
    const Case cases[] = {
        {"com.example.Viewer", "com.example.Viewer"},
        {std::nullopt, "com.velmorrow.Kestrada"},
        {"", "com.velmorrow.Kestrada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.value_or("<none>"));
        EXPECT_EQ(AppLog::subsystemFor(c.identifier), c.expected);
    }
}

TEST(AppLogTest, SubsystemIsTheBundleIdentifierAndStaysFixed) {
    EXPECT_EQ(AppLog::subsystem(), test::kTestBundleIdentifier);
    // Pointing the main bundle at another identifier after the first read must leave the cached
    // subsystem alone. The default bundle is restored afterwards so later tests see the usual one.
    test::useTestBundle({{"CFBundleIdentifier", "com.example.Other"}});
    EXPECT_EQ(AppLog::subsystem(), test::kTestBundleIdentifier);
    test::useDefaultTestBundle();
}

// Runs in a fresh process (the death-test child re-executes this test alone), so that the
// subsystem is computed for the first time under a main bundle without an identifier.
TEST(AppLogDeathTest, BareToolGetsTheFallbackSubsystem) {
    // The threadsafe style re-executes the test binary for the child, so the subsystem there has
    // not been computed yet. The fast style would fork with the parent's value already cached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Bundle::setMainBundlePath("");
            std::exit(AppLog::subsystem() == "com.velmorrow.Kestrada" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AppLogTest, LoggersOfOneCategoryWriteUnderTheSameNamesWithDefaultPrivacy) {
    LogCapture capture;
    const Logger first = AppLog::logger("WebSnapshotStore");
    const Logger second = AppLog::logger("WebSnapshotStore");
    first.error("打开 SQLite 失败: %s", {"disk I/O error"});
    second.error("执行图片写入失败（order=%ld）: %s", {7L, "constraint failed"});
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.subsystem, AppLog::subsystem());
        EXPECT_EQ(record.category, "WebSnapshotStore");
        EXPECT_EQ(record.level, LogLevel::Error);
    }
    // Text arguments are hidden as <private>, while the integer argument stays visible, so order=7
    // prints as written.
    EXPECT_EQ(records[0].message, "打开 SQLite 失败: <private>");
    EXPECT_EQ(records[1].message, "执行图片写入失败（order=7）: <private>");
}

}  // namespace
}  // namespace orvalis
