#include "platform/foundation/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

TEST(FilesTest, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe) {
    test::TempDir dir;
    const std::string pipe = dir.str() + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
    struct Case {
        std::string path;
        int code;
    };
    for (const Case& c : {Case{pipe, EINVAL}, Case{dir.str() + "/zero", EINVAL}, Case{"/dev/urandom", EINVAL},
                          Case{dir.str(), EISDIR}, Case{dir.str() + "/missing", ENOENT}}) {
        SCOPED_TRACE(c.path);
        const auto read = readFile(c.path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().domain, "NSPOSIXErrorDomain");
        EXPECT_EQ(read.error().code, c.code);
        EXPECT_FALSE(readFilePrefix(c.path, 1));
    }
}

TEST(FilesTest, APrefixReadStopsAtItsLengthOrAtTheEnd) {
    test::TempDir dir;
    const auto path = dir.write("a.bin", "0123456789");
    EXPECT_EQ(*readFilePrefix(path, 4), (Bytes{'0', '1', '2', '3'}));
    EXPECT_EQ(readFilePrefix(path, 100)->size(), 10u);
    EXPECT_TRUE(readFilePrefix(path, 0)->empty());
    // Files that report no size are read as they come, still only up to the length.
    EXPECT_EQ(readFilePrefix("/proc/sys/kernel/random/boot_id", 8)->size(), 8u);
    // A sparse file far larger than the prefix: only the prefix is read.
    const auto sparse = dir.write("sparse.bin", "abc");
    ASSERT_EQ(::truncate(sparse.c_str(), off_t{1} << 40), 0);
    EXPECT_EQ(*readFilePrefix(sparse, 3), (Bytes{'a', 'b', 'c'}));
}

TEST(FilesTest, AConfinedReadStaysInsideItsFoldersWhereverLinksPoint) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    dir.write("inside/a.bin", "a");
    dir.write("inside/sub/b.bin", "b");
    dir.write("granted/c.bin", "c");
    dir.write("outside/secret", "s");
    fs::create_symlink("sub/b.bin", dir.path() / "inside/link-in");
    fs::create_symlink(dir.path() / "outside/secret", dir.path() / "inside/link-out");
    fs::create_symlink(dir.path() / "outside", dir.path() / "inside/folder-out");
    fs::create_symlink("/dev/zero", dir.path() / "inside/zero");
    fs::create_symlink(dir.path() / "inside", dir.path() / "alias");
    fs::create_directories(dir.path() / "inside-not");  // shares a prefix, not the tree
    dir.write("inside-not/d.bin", "d");
    const auto scope = ReadScope::within({dir.str() + "/alias", dir.str() + "/granted", dir.str() + "/missing"});
    EXPECT_EQ(scope.folders(), (std::vector<std::string>{fs::canonical(dir.path() / "inside").string(),
                                                         fs::canonical(dir.path() / "granted").string()}));

    struct Case {
        std::string relative;
        int code;             // confined; 0: readable
        int unconfinedCode;  // the same path unconfined
    };
    for (const Case& c : {Case{"inside/a.bin", 0, 0}, Case{"inside/sub/../a.bin", 0, 0}, Case{"inside/link-in", 0, 0},
                          Case{"alias/sub/b.bin", 0, 0}, Case{"granted/c.bin", 0, 0},
                          Case{"inside/../outside/secret", EPERM, 0}, Case{"inside/link-out", EPERM, 0},
                          Case{"inside/folder-out/secret", EPERM, 0}, Case{"inside/zero", EPERM, EINVAL},
                          Case{"inside-not/d.bin", EPERM, 0}, Case{"inside/nothing", ENOENT, ENOENT}}) {
        SCOPED_TRACE(c.relative);
        const std::string path = dir.str() + "/" + c.relative;
        for (const auto& [read, code] : {std::pair{readFilePrefix(path, 16, scope), c.code},
                                         std::pair{readFilePrefix(path, 16), c.unconfinedCode}}) {
            if (code == 0) {
                EXPECT_TRUE(read) << read.error().message;
            } else {
                ASSERT_FALSE(read);
                EXPECT_EQ(read.error().code, code);
            }
        }
    }
    EXPECT_FALSE(readFilePrefix(dir.str() + "/inside/a.bin", 16, ReadScope::within({})));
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
