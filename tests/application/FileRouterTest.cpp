/*
 * Tests the router that keeps only file-scheme URLs whose path ends in ".gltf" in any letter case.
 * It holds them in its buffer while no openWindowAction is set, and flush hands them over in the
 * order they were routed once one is. After that, each route delivers its URLs at once. The shared
 * accessor returns the same instance every time.
 */
#include "application/FileRouter.h"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

std::vector<std::string> paths(const std::vector<Url>& urls) {
    std::vector<std::string> out;
    for (const Url& url : urls) out.push_back(url.path());
    return out;
}

TEST(FileRouterTest, KeepsOnlyGltfFileUrls) {
    struct Case {
        std::optional<Url> url;
        bool kept;
    };
    const Case cases[] = {
        {Url::fileURL("/m/duck.gltf"), true},
        {Url::fileURL("/m/DUCK.GLTF"), true},
        {Url::fileURL("/m/Mixed.GlTf"), true},
        {Url::fileURL("/m/with space.gltf"), true},
        {Url::fileURL("/m/duck.glb"), false},
        {Url::fileURL("/m/duck.gltf.zip"), false},
        {Url::fileURL("/m/duck.gltf~"), false},
        {Url::fileURL("/m/gltf"), false},
        {Url::fileURL("/m/duck"), false},
        {Url::parse("https://example.com/duck.gltf"), false},
        {Url::parse("sftp://host/m/duck.gltf"), false},
        {Url::parse("file:///m/escaped%20name.gltf"), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.url);
        SCOPED_TRACE(c.url->absoluteString());
        // A fresh router for each case, so a URL kept by one case never counts in the next case's
        // buffer size.
        FileRouter router;
        router.route({*c.url});
        EXPECT_EQ(router.buffer().size(), c.kept ? 1u : 0u);
    }
}

TEST(FileRouterTest, UrlsWaitForTheActionAndArriveInOrder) {
    FileRouter router;
    router.route({Url::fileURL("/a.gltf"), Url::fileURL("/x.glb"), Url::fileURL("/b.GLTF")});
    // The /x.glb was dropped when routed, so the buffer holds /a and /b, and then /c after the
    // next route.
    router.flush();  // no action yet: they wait
    router.route({Url::fileURL("/c.gltf")});
    EXPECT_EQ(paths(router.buffer()), (std::vector<std::string>{"/a.gltf", "/b.GLTF", "/c.gltf"}));

    std::vector<std::string> opened;
    bool routedAgain = false;
    router.openWindowAction = [&](const Url& url) {
        opened.push_back(url.path());
        // A URL routed while the others are handed over waits for no later call.
        if (!routedAgain) {
            routedAgain = true;
            router.route({Url::fileURL("/d.gltf")});
        }
    };
    router.flush();
    // /d is routed while the action is installed, so it reaches the action at once, right after /a
    // and before /b and /c, which were still waiting.
    EXPECT_EQ(opened, (std::vector<std::string>{"/a.gltf", "/d.gltf", "/b.GLTF", "/c.gltf"}));
    EXPECT_TRUE(router.buffer().empty());

    // Once installed, each route hands its URLs over at once; the same file twice is
    // opened twice.
    router.route({Url::fileURL("/a.gltf"), Url::fileURL("/a.gltf")});
    // Four from the flush plus the two copies of /a.gltf, which are not merged.
    EXPECT_EQ(opened.size(), 6u);
    EXPECT_EQ(opened[4], "/a.gltf");
    EXPECT_EQ(opened[5], "/a.gltf");
    EXPECT_TRUE(router.buffer().empty());
}

TEST(FileRouterTest, TheSharedRouterIsOneInstance) { EXPECT_EQ(&FileRouter::shared(), &FileRouter::shared()); }

}  // namespace
}  // namespace orvalis
