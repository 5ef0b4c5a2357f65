#include "platform/foundation/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TestSupport.h"

namespace orvalis {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(FilesTest, ReadsWholeFilesAndReportsMissingOnes) {
    test::TempDir dir;
    const auto path = dir.write("a.bin", std::string("\0\1\2abc", 6));
    const auto bytes = readFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 6u);
    EXPECT_EQ((*bytes)[5], 'c');

    const auto missing = readFile(dir.str() + "/missing.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_NE(missing.error().message.find("missing.bin"), std::string::npos);
    EXPECT_FALSE(readFile(dir.str()));  // a folder is not a file
}

TEST(FilesTest, ReadsFilesThatReportNoSize) {
    const auto bootId = readFile("/proc/sys/kernel/random/boot_id");
    ASSERT_TRUE(bootId);
    EXPECT_GE(bootId->size(), 32u);
}

TEST(FilesTest, AtomicWriteReplacesWithPermissionsAndLeavesNoTemporaries) {
    test::TempDir dir;
    const std::string folder = dir.str() + "/deep/er";
    ASSERT_TRUE(createDirectories(folder, 0700));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(dir.str() + "/deep"), 0700u);

    const std::string path = folder + "/file.plist";
    const std::vector<std::uint8_t> first{1, 2, 3};
    const std::vector<std::uint8_t> second{9};
    ASSERT_TRUE(writeFileAtomically(path, first, 0600));
    ASSERT_TRUE(writeFileAtomically(path, second, 0600));
    EXPECT_EQ(*readFile(path), second);
    EXPECT_EQ(modeOf(path), 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FilesTest, AtomicWriteIntoMissingFolderFails) {
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes{1};
    const auto written = writeFileAtomically(dir.str() + "/nope/file", bytes);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ENOENT);
}

}  // namespace
}  // namespace orvalis
