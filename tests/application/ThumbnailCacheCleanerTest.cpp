// The thumbnail-cache cleaner on a temporary cache: only thumbnails of .gltf files go, from
// every size folder and every program's folder of failures; everything else stays.

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "application/thumbnail-cache-refresh/ThumbnailCacheCleaner.h"
#include "support/TestSupport.h"
#include "ThumbnailFixtures.h"

namespace orvalis {
namespace {

namespace fs = std::filesystem;
using test::UriChunk;
using test::UriPlace;
using test::writeThumbnail;

TEST(ThumbnailCacheCleanerTest, RemovesOnlyGltfThumbnails) {
    const test::TempDir cache;
    const std::string root = cache.str() + "/thumbnails";
    struct Case {
        const char* relative;
        const char* uri;
        UriChunk chunk;
        bool removed;
        UriPlace place = UriPlace::beforeImage;
    } cases[] = {
        {"normal/1.png", "file:///home/u/Duck.gltf", UriChunk::text, true},
        {"large/2.png", "file:///home/u/BOX.GLTF", UriChunk::text, true},
        {"x-large/3.png", "file:///home/u/My%20Model.gltf", UriChunk::internationalText, true},
        {"xx-large/4.png", "file:///home/u/a.GlTf", UriChunk::text, true},
        {"fail/gnome-thumbnail-factory/5.png", "file:///home/u/broken.gltf", UriChunk::text, true},
        {"fail/other-factory/6.png", "file:///home/u/broken2.gltf", UriChunk::text, true},
        {"normal/7.png", "file:///home/u/Duck.glb", UriChunk::text, false},
        {"normal/8.png", "file:///home/u/photo.png", UriChunk::text, false},
        {"normal/9.png", "file:///home/u/model.gltf.zip", UriChunk::text, false},
        {"large/10.png", "file:///home/u/none.gltf", UriChunk::none, false},
        // The text after the image data, as some writers place it.
        {"normal/11.png", "file:///home/u/after.gltf", UriChunk::text, true, UriPlace::afterImage},
        {"large/12.png", "file:///home/u/after.gltf", UriChunk::internationalText, true, UriPlace::afterImage},
        {"normal/13.png", "file:///home/u/after.png", UriChunk::text, false, UriPlace::afterImage},
        // Compressed text, before or after.
        {"normal/14.png", "file:///home/u/z.gltf", UriChunk::compressedText, true},
        {"normal/15.png", "file:///home/u/z.gltf", UriChunk::compressedText, true, UriPlace::afterImage},
        {"normal/16.png", "file:///home/u/i.gltf", UriChunk::compressedInternationalText, true},
        {"large/17.png", "file:///home/u/i.gltf", UriChunk::compressedInternationalText, true, UriPlace::afterImage},
        {"large/18.png", "file:///home/u/i.obj", UriChunk::compressedInternationalText, false},
        // A file named just ".gltf" has no extension: the programs take it for no model.
        {"normal/19.png", "file:///home/u/.gltf", UriChunk::text, false},
        {"normal/20.png", "file:///home/u/.GLTF", UriChunk::compressedText, false, UriPlace::afterImage},
        {"normal/21.png", "file:///home/u/.hidden.gltf", UriChunk::text, true},
        {"normal/22.png", "file:///home/u/model.gltf?x=1", UriChunk::text, true},
    };
    for (const Case& c : cases) writeThumbnail(root + "/" + c.relative, c.uri, c.chunk, c.place);
    cache.write("thumbnails/normal/notes.txt", "file:///home/u/Duck.gltf");
    cache.write("thumbnails/normal/fake.png", "not a png, mentions Thumb::URI and .gltf");
    // A link to a .gltf thumbnail elsewhere: neither the link nor its target is touched.
    const std::string outside = writeThumbnail(cache.str() + "/elsewhere/keep.png", "file:///home/u/k.gltf");
    fs::create_symlink(outside, root + "/normal/link.png");

    const ThumbnailCacheCleaner::Report report = ThumbnailCacheCleaner::removeGltfThumbnails(root);
    EXPECT_TRUE(report.failures.empty());
    size_t expectedRemoved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(fs::exists(root + "/" + c.relative), !c.removed);
        expectedRemoved += c.removed ? 1 : 0;
    }
    EXPECT_EQ(report.removed, expectedRemoved);
    EXPECT_TRUE(fs::exists(root + "/normal/notes.txt"));
    EXPECT_TRUE(fs::exists(root + "/normal/fake.png"));
    EXPECT_TRUE(fs::is_symlink(root + "/normal/link.png"));
    EXPECT_TRUE(fs::exists(outside));
}

TEST(ThumbnailCacheCleanerTest, AMissingCacheIsEmpty) {
    const test::TempDir cache;
    const ThumbnailCacheCleaner::Report report = ThumbnailCacheCleaner::removeGltfThumbnails(cache.str() + "/thumbnails");
    EXPECT_EQ(report.removed, 0u);
    EXPECT_TRUE(report.failures.empty());
}

TEST(ThumbnailCacheCleanerTest, ReadsTheUriOfTheThumbnailOnly) {
    const test::TempDir folder;
    const std::string path = writeThumbnail(folder.str() + "/t.png", "file:///x/y.gltf");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto uri = ThumbnailCacheCleaner::thumbnailURI(fd);
    ASSERT_TRUE(uri);
    EXPECT_EQ(*uri, "file:///x/y.gltf");
    ::close(fd);
    // Cut short inside the text chunk: no text, no crash.
    const std::string whole = test::readText(path);
    const std::string cut = folder.write("cut.png", whole.substr(0, 40));
    const int cutFd = ::open(cut.c_str(), O_RDONLY);
    auto none = ThumbnailCacheCleaner::thumbnailURI(cutFd);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
    ::close(cutFd);
    // A descriptor that cannot be read (a folder): an error, not "no text".
    const int folderFd = ::open(folder.str().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_FALSE(ThumbnailCacheCleaner::thumbnailURI(folderFd));
    ::close(folderFd);
}

// A compressed text that would inflate past any URI's size is not read whole.
TEST(ThumbnailCacheCleanerTest, CompressedTextIsInflatedWithinABound) {
    const test::TempDir folder;
    const std::string huge = "file:///" + std::string(1 << 20, 'a') + ".gltf";
    const std::string path = writeThumbnail(folder.str() + "/t.png", huge, UriChunk::compressedText);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto uri = ThumbnailCacheCleaner::thumbnailURI(fd);
    ::close(fd);
    ASSERT_TRUE(uri);
    EXPECT_EQ(*uri, std::nullopt);
}

// The failures of a run by a user whom file modes bind (root reads and removes anything):
// in a child process, which first becomes "nobody" when the tests run as root.
std::vector<std::string> failuresOfAnUnprivilegedRun(const std::string& root) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {"pipe failed"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string lines;
        for (const auto& line : ThumbnailCacheCleaner::removeGltfThumbnails(root).failures) lines += line + "\n";
        const bool written = ::write(pipeFds[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> failures;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        failures.push_back(text.substr(start, end - start));
    return failures;
}

// A thumbnail that could not be read or removed may be a .gltf one that stays: the run
// reports it (and the program exits non-zero).
TEST(ThumbnailCacheCleanerTest, ThumbnailsThatCannotBeReadOrRemovedAreFailures) {
    const test::TempDir cache;
    ASSERT_EQ(::chmod(cache.str().c_str(), 0755), 0);
    const std::string root = cache.str() + "/thumbnails";
    const std::string unreadable = writeThumbnail(root + "/normal/a.png", "file:///home/u/a.gltf");
    const std::string kept = writeThumbnail(root + "/large/b.png", "file:///home/u/b.gltf");
    const std::string other = writeThumbnail(root + "/large/c.png", "file:///home/u/c.png");
    const std::string removable = writeThumbnail(root + "/normal/e.png", "file:///home/u/e.gltf");
    // Readable by that user; "normal" writable too (the run removes from there).
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((root + "/normal").c_str(), 0777), 0);
    // A FIFO named like a thumbnail is none (not a regular file) and no failure.
    ASSERT_EQ(::mkfifo((root + "/normal/pipe.png").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    ASSERT_EQ(::chmod((root + "/large").c_str(), 0555), 0);

    const std::vector<std::string> failures = failuresOfAnUnprivilegedRun(root);
    ::chmod((root + "/large").c_str(), 0755);

    std::string all;
    for (const auto& line : failures) all += line + "\n";
    EXPECT_EQ(failures.size(), 2u) << all;
    EXPECT_NE(all.find("normal/a.png"), std::string::npos) << all;
    EXPECT_NE(all.find("large/b.png"), std::string::npos) << all;
    EXPECT_TRUE(fs::exists(unreadable));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_FALSE(fs::exists(removable));
}

}  // namespace
}  // namespace orvalis
