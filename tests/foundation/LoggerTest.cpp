/*
 * Checks that formatLogMessage fills only %{public} placeholders and numbers with their arguments,
 * shows other text arguments as <private> and unfilled ones as <missing>, and that a LogCapture
 * receives each record a Logger emits with its subsystem, category and level, in order.
 */
#include "platform/foundation/Logger.h"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(LoggerTest, FormatsWithPrivacy) {
    EXPECT_EQ(formatLogMessage("GLTF load failed: %{public}s: %{public}s", {"/a.gltf", "boom"}),
              "GLTF load failed: /a.gltf: boom");
    EXPECT_EQ(formatLogMessage("open failed: %s", {"secret"}), "open failed: <private>");
    EXPECT_EQ(formatLogMessage("object %@", {"secret"}), "object <private>");
    // Integer placeholders print their value without {public}, while %s and %@ hide theirs, even
    // within one message.
    EXPECT_EQ(formatLogMessage("write failed (order=%ld): %s", {7L, "disk"}), "write failed (order=7): <private>");
    EXPECT_EQ(formatLogMessage("100%% of %d", {3}), "100% of 3");
    // Two placeholders but one argument.
    EXPECT_EQ(formatLogMessage("%{public}s and %{public}s", {"one"}), "one and <missing>");
}

TEST(LoggerTest, CaptureReceivesRecordsWithSubsystemAndCategory) {
    LogCapture capture;
    Logger logger("com.velmorrow.Orvalis", "SceneLoading");
    logger.error("GLTF load failed: %{public}s", {"x"});
    logger.info("Authorized folder: %{public}s", {"/tmp"});
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].subsystem, "com.velmorrow.Orvalis");
    EXPECT_EQ(records[0].category, "SceneLoading");
    EXPECT_EQ(records[0].level, LogLevel::Error);
    EXPECT_EQ(records[1].level, LogLevel::Info);
    EXPECT_EQ(capture.messages("SceneLoading")[1], "Authorized folder: /tmp");
    EXPECT_TRUE(capture.messages("Other").empty());
}

}  // namespace
}  // namespace orvalis
