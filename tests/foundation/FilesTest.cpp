#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

// Changes the working folder for the object's lifetime.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

// Names without a folder part, names that are no file, and names at the length limit: each
// is written or refused with the file system's error, never an exception.
TEST(FilesTest, WritesTakeAnyNameOrFailWithAClearError) {
    test::TempDir dir;
    const ScopedWorkingFolder inside(dir.str());
    const std::vector<std::uint8_t> bytes{7, 8};
    const std::string longest(NAME_MAX - 5, 'n');  // a valid name; ".<name>.tmp-..." is not
    for (const auto& write : {writeFileAtomically, writeFileInPlace}) {
        for (const std::string& name : {std::string("a"), longest + ".png", dir.str() + "/" + longest + ".png"}) {
            SCOPED_TRACE(name.substr(0, 20));
            ASSERT_TRUE(write(name, bytes, 0600));
            EXPECT_EQ(*readFile(name), bytes);
            ASSERT_TRUE(std::filesystem::remove(name));
        }
        const std::pair<std::string, int> refused[] = {
            {"", ENOENT}, {".", EISDIR}, {"..", EISDIR}, {dir.str() + "/", EISDIR}, {"/", EISDIR}};
        for (const auto& [name, code] : refused) {
            SCOPED_TRACE("\"" + name + "\"");
            const auto written = write(name, bytes, 0600);
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().code, code);
            EXPECT_NE(written.error().message.find("couldn\u2019t be saved"), std::string::npos);
        }
    }
    // No temporary is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A reader that opened the file before the write sees the new content through its own
// descriptor: the same inode is rewritten and cut to the new length.
TEST(FilesTest, InPlaceWriteKeepsTheInodeAndReplacesSymbolicLinks) {
    test::TempDir dir;
    const std::string path = dir.write("out.png", "an older and longer content");
    ::chmod(path.c_str(), 0640);
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
    ASSERT_TRUE(writeFileInPlace(path, bytes, 0600));
    char seen[64] = {};
    EXPECT_EQ(::pread(reader, seen, sizeof seen, 0), 3);
    EXPECT_EQ(std::string(seen), "new");
    ::close(reader);
    EXPECT_EQ(modeOf(path), 0640u);  // the file's own permissions stay

    // A symbolic link is replaced by the file; its target is not written through.
    const std::string target = dir.write("target.png", "target");
    const std::string link = dir.str() + "/link.png";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(writeFileInPlace(link, bytes, 0644));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(*readFile(link), bytes);
    EXPECT_EQ(test::readText(target), "target");

    // A pipe without a reader is refused at once, not waited on.
    const std::string pipe = dir.str() + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto toPipe = writeFileInPlace(pipe, bytes);
    ASSERT_FALSE(toPipe);
    EXPECT_NE(toPipe.error().message.find("not a regular file"), std::string::npos);
}

}  // namespace
}  // namespace orvalis
