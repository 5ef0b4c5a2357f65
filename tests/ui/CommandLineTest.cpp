#include "platform/ui/CommandLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/foundation/Url.h"
#include "support/TestSupport.h"

namespace orvalis::ui {
namespace {

// A file whose name is Latin-1 ("modèle.gltf" with 0xE8, invalid UTF-8), as a file manager
// passes it: its path as given, and relative to the working folder, open the file.
TEST(CommandLineTest, ArgumentsKeepTheBytesOfFileNamesThatAreNotUtf8) {
    test::TempDir dir;
    const std::string name = "mod\xE8le.gltf";
    const std::string path = dir.write(name, "{}");
    const char* argv[] = {"Orvalis", path.c_str(), name.c_str(), "file:///x%E8.gltf", nullptr};

    const std::vector<std::string> arguments = commandLineArguments(4, argv);
    ASSERT_EQ(arguments, (std::vector<std::string>{path, name, "file:///x%E8.gltf"}));

    const int saved = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::chdir(dir.str().c_str()), 0);
    for (const std::string& argument : {arguments[0], arguments[1]}) {
        const std::string opened = Url::fileURL(argument).path();
        const int fd = ::open(opened.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0) << opened;
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(::fchdir(saved), 0);
    ::close(saved);
    EXPECT_TRUE(commandLineArguments(1, argv).empty());
}

}  // namespace
}  // namespace orvalis::ui
