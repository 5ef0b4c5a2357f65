// The real thumbnailer program run as file managers run it.

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/Files.h"
#include "platform/foundation/PngCodec.h"
#include "platform/render/Device.h"
#include "support/TestSupport.h"

extern char** environ;

namespace orvalis {
namespace {

// Runs the thumbnailer in `folder`; its exit status, or -1.
int runThumbnailer(const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> all = {ORVALIS_THUMBNAILER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class ThumbnailerProgramTest : public testing::Test {
protected:
    void SetUp() override {
        if (!render::Device::systemDefault()) GTEST_SKIP() << "no EGL device on this machine";
    }
    test::IsolatedHome home;
    test::TempDir dir;
    std::string model = (test::testDataDir() / "thumbnails" / "triangle.gltf").string();
};

// As the thumbnail service of one desktop does: it creates the output file, keeps it open,
// runs the thumbnailer and reads the picture through the descriptor it kept.
TEST_F(ThumbnailerProgramTest, ThePictureReachesACallerThatKeepsTheOutputOpen) {
    const std::string output = dir.write("kept.png", "");
    const int kept = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    ASSERT_EQ(runThumbnailer({"-s", "64", model, output}, dir.str()), 0);
    Bytes bytes;
    std::uint8_t chunk[4096];
    for (ssize_t got; (got = ::read(kept, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    ::close(kept);
    const auto image = decodePng(bytes);
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width, 64u);
    bool drawn = false;
    for (std::size_t i = 3; i < image->pixels.size(); i += 4) drawn = drawn || image->pixels[i] == 255;
    EXPECT_TRUE(drawn);
}

// A symbolic link at the output path is replaced by the picture; what it pointed to stays.
TEST_F(ThumbnailerProgramTest, ALinkAtTheOutputIsReplaced) {
    const std::string target = dir.write("target.txt", "keep me");
    const std::string link = dir.str() + "/link.png";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(runThumbnailer({"-s", "32", model, link}, dir.str()), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(decodePng(*readFile(link)));
    EXPECT_EQ(test::readText(target), "keep me");
}

// A name without a folder part and the longest valid name work; names of no file fail.
TEST_F(ThumbnailerProgramTest, OutputNamesWorkOrFailClearly) {
    const std::string longest = std::string(NAME_MAX - 4, 'y') + ".png";
    for (const std::string& name : {std::string("a"), longest}) {
        SCOPED_TRACE(name.substr(0, 16));
        ASSERT_EQ(runThumbnailer({"-s", "32", model, name}, dir.str()), 0);
        EXPECT_TRUE(decodePng(*readFile(dir.str() + "/" + name)));
    }
    EXPECT_EQ(runThumbnailer({"-s", "32", model, "."}, dir.str()), 1);
    EXPECT_EQ(runThumbnailer({"-s", "32", model, ""}, dir.str()), 2);
}

}  // namespace
}  // namespace orvalis
