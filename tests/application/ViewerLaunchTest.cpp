// The viewer program's command line, as a file manager or a shell runs it: a later launch
// hands its files to the running viewer with their bytes as given.

#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Process.h"
#include "platform/workspace/SingleInstance.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

namespace fs = std::filesystem;

// A file name that is not UTF-8 (Latin-1 "modèle.gltf", legal on Linux) reaches the running
// viewer as the same bytes, absolute, whether the launch names it by path or relative to
// its working folder.
TEST(ViewerLaunchTest, ALaterLaunchForwardsPathsThatAreNotUtf8ByteForByte) {
    test::IsolatedHome home;
    const test::TempDir runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    const test::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.str());
    const test::ScopedEnv headless("QT_QPA_PLATFORM", "offscreen");
    const test::TempDir models;
    const std::string name = "mod\xE8le.gltf";
    const std::string path = models.write(name, "{}");

    std::vector<std::vector<std::string>> launches;
    auto instance = workspace::SingleInstance::listen(
        runtime.str() + "/orvalis-viewer.socket", [&](std::vector<std::string> paths) { launches.push_back(paths); });
    ASSERT_TRUE(instance) << instance.error().message;

    // A launch runs beside this thread's main queue, which answers it.
    const auto launch = [](std::vector<std::string> arguments) {
        auto run = std::async(std::launch::async, [arguments] { return runProcess(ORVALIS_BUILD_DIR "/bin/Orvalis", arguments); });
        dispatch::mainQueue().runUntil([&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return run.get();
    };
    const auto byPath = launch({path});
    ASSERT_TRUE(byPath) << byPath.error().message;
    EXPECT_TRUE(byPath->succeeded()) << byPath->standardError;

    const std::string saved = fs::current_path();
    fs::current_path(models.path());
    const auto relative = launch({name});
    fs::current_path(saved);
    ASSERT_TRUE(relative) << relative.error().message;
    EXPECT_TRUE(relative->succeeded()) << relative->standardError;

    dispatch::mainQueue().runUntil([&] { return launches.size() >= 2; });
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0], std::vector<std::string>{path});
    EXPECT_EQ(launches[1], std::vector<std::string>{path});
    EXPECT_TRUE(fs::exists(launches[1].front()));
}

}  // namespace
}  // namespace orvalis
