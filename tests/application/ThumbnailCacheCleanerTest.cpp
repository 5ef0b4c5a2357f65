// The thumbnail-cache cleaner on a temporary cache: only thumbnails of .gltf files go, from
// every size folder and every program's folder of failures; everything else stays.

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "application/thumbnail-cache-refresh/ThumbnailCacheCleaner.h"
#include "support/TestSupport.h"
#include "ThumbnailFixtures.h"

namespace orvalis {
namespace {

namespace fs = std::filesystem;
using test::UriChunk;
using test::writeThumbnail;

TEST(ThumbnailCacheCleanerTest, RemovesOnlyGltfThumbnails) {
    const test::TempDir cache;
    const std::string root = cache.str() + "/thumbnails";
    struct Case {
        const char* relative;
        const char* uri;
        UriChunk chunk;
        bool removed;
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
    };
    for (const Case& c : cases) writeThumbnail(root + "/" + c.relative, c.uri, c.chunk);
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
    EXPECT_EQ(ThumbnailCacheCleaner::thumbnailURI(fd), "file:///x/y.gltf");
    ::close(fd);
    // Cut short inside the text chunk: no text, no crash.
    const std::string whole = test::readText(path);
    const std::string cut = folder.write("cut.png", whole.substr(0, 40));
    const int cutFd = ::open(cut.c_str(), O_RDONLY);
    EXPECT_EQ(ThumbnailCacheCleaner::thumbnailURI(cutFd), std::nullopt);
    ::close(cutFd);
}

}  // namespace
}  // namespace orvalis
