// Running a refresh command: exit codes, signals, standard error excerpts, launch failures,
// and the whole refresh against a temporary thumbnail cache.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

#include "application/GltfThumbnailRefreshService.h"
#include "support/TestSupport.h"
#include "ThumbnailFixtures.h"

namespace orvalis {
namespace {

using GltfThumbnailRefreshService::runCommand;

// The expected messages name this program as "sh -c <script>", not "/bin/sh".
Status runShell(const std::string& script) { return runCommand("/bin/sh", {"-c", script}); }

// Output on standard output and standard error is ignored when the exit code is zero.
TEST(RunCommandTest, ExitZeroSucceeds) { EXPECT_TRUE(runShell("echo ignored; echo also-ignored >&2; exit 0")); }

TEST(RunCommandTest, FailuresCarryTheStatusAndTheTrimmedStandardError) {
    // 5000 bytes is over the 2048-byte limit, so only the first 2048 of them should remain.
    const std::string longError(5000, 'x');
    // 2047 ASCII bytes and a two-byte letter: the limit cuts the letter in half.
    const std::string cutLetter = std::string(2047, 'a') + "\xC3\xA9";
    struct Case {
        const char* name;
        std::string script;
        int code;
        std::string messageTail;  // after "Thumbnail refresh failed at sh -c <script>.\n"
    } cases[] = {
        {"busy", "printf 'busy\\n' >&2; exit 1", 1, "busy"},
        {"empty standard error", "exit 7", 7, ""},
        {"white space around", "printf '  \\n\\t spaced out \\n\\n' >&2; exit 2", 2, "spaced out"},
        {"longer than the limit", "printf '" + longError + "' >&2; exit 3", 3, std::string(2048, 'x')},
        {"letter cut by the limit", "printf '" + cutLetter + "' >&2; exit 4", 4,
         std::string(2047, 'a') + "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status status = runShell(c.script);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().domain, "GltfThumbnailRefresh");
        EXPECT_EQ(status.error().code, c.code);
        // The message is the prefix, the script, ".\n", then standard error trimmed of surrounding
        // white space. An empty standard error leaves the message ending at the newline. In the
        // cut-letter case, the limit keeps 2047 'a' bytes plus the letter's first byte, and that
        // stray byte comes back as the three-byte sequence expected.
        EXPECT_EQ(status.error().message, "Thumbnail refresh failed at sh -c " + c.script + ".\n" + c.messageTail);
    }
}

TEST(RunCommandTest, AToolKilledByASignalFailsWithTheSignalNumber) {
    // The shell kills itself, so it ends by signal rather than by exit. The code is then the
    // signal number, and standard error written before the kill still reaches the message.
    const Status status = runShell("echo dying >&2; kill -TERM $$");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().domain, "GltfThumbnailRefresh");
    EXPECT_EQ(status.error().code, SIGTERM);
    EXPECT_EQ(status.error().message, "Thumbnail refresh failed at sh -c echo dying >&2; kill -TERM $$.\ndying");
}

TEST(RunCommandTest, AMissingToolFailsWithTheLaunchError) {
    // The tool cannot even start, so the error carries the launch's errno under another domain,
    // not the refresh domain.
    const Status status = runCommand("/nonexistent/qlmanage", {"-r"});
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().domain, "GltfThumbnailRefresh");
    EXPECT_EQ(status.error().code, ENOENT);
}

TEST(RunCommandTest, MuchStandardErrorNeverBlocksTheTool) {
    // Far more than a pipe holds: the tool would block for ever if nobody read it.
    const Status status = runShell("head -c 1000000 /dev/zero | tr '\\0' 'e' >&2; exit 5");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, 5);
    // Prefix, script, the two bytes of ".\n", then the 1,000,000 bytes of standard error cut to
    // 2048. The test reaching this check at all shows the pipe was drained while the tool ran.
    EXPECT_EQ(status.error().message.size(), std::string("Thumbnail refresh failed at sh -c ").size() +
                                                 std::string("head -c 1000000 /dev/zero | tr '\\0' 'e' >&2; exit 5").size() +
                                                 2 + 2048);
}

TEST(ThumbnailRefreshTest, RemovesTheGltfThumbnailsOfTheUsersCache) {
    test::IsolatedHome home;
    const test::TempDir cache;
    // Pointing XDG_CACHE_HOME at the temporary folder keeps the refresh away from the real user
    // cache.
    const test::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.str());
    // Each thumbnail records a source URI. The .gltf ones sit in normal and in a nested fail
    // folder, with an upper-case extension in the latter; the .jpg one under large must survive.
    const std::string gltf = test::writeThumbnail(cache.str() + "/thumbnails/normal/a.png", "file:///m/Duck.gltf");
    const std::string failed =
        test::writeThumbnail(cache.str() + "/thumbnails/fail/some-factory/b.png", "file:///m/Box.GLTF");
    const std::string photo = test::writeThumbnail(cache.str() + "/thumbnails/large/c.png", "file:///m/photo.jpg");

    std::promise<Status> done;
    GltfThumbnailRefreshService::refreshThumbnailCache([&](Status status) { done.set_value(std::move(status)); });
    // This blocks until the callback runs; there is no timeout here.
    const Status status = done.get_future().get();
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_FALSE(std::ifstream(gltf).good());
    EXPECT_FALSE(std::ifstream(failed).good());
    EXPECT_TRUE(std::ifstream(photo).good());
}

TEST(ThumbnailRefreshTest, AFailingCommandEndsTheRefreshWithItsFailure) {
    test::IsolatedHome home;
    const test::TempDir cache;
    const test::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.str());
    // A plain file where the thumbnails folder belongs makes the command fail with exit code 1,
    // and its message names that path.
    cache.write("thumbnails", "a file where the cache folder belongs");

    std::promise<Status> done;
    GltfThumbnailRefreshService::refreshThumbnailCache([&](Status status) { done.set_value(std::move(status)); });
    auto result = done.get_future();
    // A bounded wait, so a refresh that never calls back fails the test instead of hanging it.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Status status = result.get();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().domain, "GltfThumbnailRefresh");
    EXPECT_EQ(status.error().code, 1);
    EXPECT_NE(status.error().message.find(cache.str() + "/thumbnails"), std::string::npos) << status.error().message;
}

}  // namespace
}  // namespace orvalis
