#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSupport.h"

// Watches the process's fsync calls while a test listens: which descriptors were synced,
// and what the watched file held when a folder was synced. Every call goes on to the C
// library's fsync.
namespace fsync_spy {
struct Call {
    bool directory = false;
    ino_t inode = 0;
    std::string watchedContent;  // of `watched`, read when a folder was synced
};
std::mutex mutex;
bool listening = false;
std::string watched;
std::vector<Call> calls;
}  // namespace fsync_spy

extern "C" int fsync(int fd) {
    {
        std::lock_guard lock(fsync_spy::mutex);
        if (fsync_spy::listening) {
            struct stat info {};
            fstat(fd, &info);
            fsync_spy::Call call{S_ISDIR(info.st_mode), info.st_ino, {}};
            if (call.directory) {
                std::ifstream in(fsync_spy::watched, std::ios::binary);
                std::ostringstream content;
                content << in.rdbuf();
                call.watchedContent = content.str();
            }
            fsync_spy::calls.push_back(std::move(call));
        }
    }
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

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

// A file read to its reported size keeps storage of that size (and the padding asked for):
// looking for more past it takes no room of its own.
TEST(FilesTest, AFileReadWholeTakesStorageOfItsSize) {
    test::TempDir dir;
    const auto path = dir.write("a.bin", std::string(1 << 20, 'x'));
    const auto bytes = readFile(path, 64);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 1u << 20);
    EXPECT_GE(bytes->capacity(), bytes->size() + 64);
    EXPECT_LE(bytes->capacity(), bytes->size() + 64 + 4096);
}

// A read up to a length gives the file when it is no longer, and nothing when it goes on,
// having read at most a page past that length: also where the file reports no size, never
// ends, refuses reads of odd lengths (the kernel's page map of the process), or grew after
// its size was taken.
TEST(FilesTest, AReadUpToALengthStopsAPagePastIt) {
    test::TempDir dir;
    const auto tenThousand = dir.write("a.bin", std::string(10000, 'a'));
    const auto sparse = dir.write("sparse.bin", "abc");
    ASSERT_EQ(::truncate(sparse.c_str(), off_t{1} << 40), 0);
    struct Case {
        const char* name;
        std::string path;
        std::uint64_t reportedSize;  // as the file's metadata said when it was opened
        std::uint64_t longest;
        std::optional<std::size_t> expected;  // none: longer than `longest`
    };
    const Case cases[] = {
        {"a file of that length", tenThousand, 10000, 10000, 10000},
        {"a file one byte longer", tenThousand, 10000, 9999, std::nullopt},
        {"a file of a terabyte", sparse, std::uint64_t{1} << 40, 1 << 20, std::nullopt},
        {"a file that grew after its size was taken", tenThousand, 100, 1000, std::nullopt},
        {"a file that reports no size", "/proc/self/pagemap", 0, 1 << 20, std::nullopt},
        {"a short file that reports no size", "/proc/sys/kernel/random/boot_id", 0, 4096, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = openRegularFile(c.path);
        ASSERT_TRUE(file) << file.error().message;
        file->size = c.reportedSize;
        const std::uint64_t before = test::bytesReadByThisProcess();
        const auto bytes = readFileUpTo(*file, c.longest, c.path, 64);
        const std::uint64_t read = test::bytesReadByThisProcess() - before;
        ASSERT_TRUE(bytes) << bytes.error().message;
        EXPECT_LE(read, c.longest + 4096 + 1024);  // and the measure's own read of /proc/self/io
        if (!c.expected) {
            EXPECT_FALSE(bytes->has_value());
            continue;
        }
        ASSERT_TRUE(bytes->has_value());
        EXPECT_EQ((*bytes)->size(), *c.expected);
        EXPECT_GE((*bytes)->capacity(), (*bytes)->size() + 64);
    }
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

// The folder is synced after the rename, so that the new name survives a crash.
TEST(FilesTest, AtomicWriteSyncsTheFolderAfterTheRename) {
    test::TempDir dir;
    const std::string path = dir.str() + "/manifest.plist";
    ASSERT_TRUE(writeFileAtomically(path, std::vector<std::uint8_t>{'o', 'l', 'd'}));
    {
        std::lock_guard lock(fsync_spy::mutex);
        fsync_spy::listening = true;
        fsync_spy::watched = path;
        fsync_spy::calls.clear();
    }
    const Status written = writeFileAtomically(path, std::vector<std::uint8_t>{'n', 'e', 'w'});
    std::lock_guard lock(fsync_spy::mutex);
    fsync_spy::listening = false;
    ASSERT_TRUE(written);

    struct stat folder {};
    ASSERT_EQ(stat(dir.str().c_str(), &folder), 0);
    const auto& calls = fsync_spy::calls;
    const auto synced = std::find_if(calls.begin(), calls.end(), [&](const fsync_spy::Call& call) {
        return call.directory && call.inode == folder.st_ino;
    });
    ASSERT_NE(synced, calls.end()) << "the folder was not synced";
    EXPECT_EQ(synced->watchedContent, "new") << "the folder was synced before the rename";
    // The file's own bytes were synced before: a file (not a folder) comes first.
    ASSERT_FALSE(calls.front().directory);
}

TEST(FilesTest, AtomicWriteIntoMissingFolderFails) {
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes{1};
    const auto written = writeFileAtomically(dir.str() + "/nope/file", bytes);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ENOENT);
}

// Each damaged file is kept under a name of its own: a later one never replaces an earlier
// copy, whatever holds the path (a file, a pipe, a link). Nothing to keep is an error.
TEST(FilesTest, ADamagedFileIsKeptAsideUnderAFreshNameEachTime) {
    test::TempDir dir;
    const std::string path = dir.str() + "/list.plist";
    dir.write("list.plist", "first");
    EXPECT_EQ(keepDamagedFileAside(path), path + ".damaged");
    dir.write("list.plist", "second");
    EXPECT_EQ(keepDamagedFileAside(path), path + ".damaged-2");
    test::makeFifo(path);
    EXPECT_EQ(keepDamagedFileAside(path), path + ".damaged-3");
    std::filesystem::create_symlink("/nowhere", path);
    EXPECT_EQ(keepDamagedFileAside(path), path + ".damaged-4");

    EXPECT_EQ(test::readText(path + ".damaged"), "first");
    EXPECT_EQ(test::readText(path + ".damaged-2"), "second");
    EXPECT_TRUE(std::filesystem::is_fifo(path + ".damaged-3"));
    EXPECT_EQ(std::filesystem::read_symlink(path + ".damaged-4"), "/nowhere");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));

    const auto nothing = keepDamagedFileAside(path);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().code, ENOENT);
    // Every name taken: the file stays where it is.
    for (int copy = 5; copy <= kDamagedCopiesLimit; ++copy) dir.write("list.plist.damaged-" + std::to_string(copy), "");
    dir.write("list.plist", "last");
    const auto full = keepDamagedFileAside(path);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, EEXIST);
    EXPECT_EQ(test::readText(path), "last");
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
