#include "scene-loading/GltfSceneLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SecurityScopedAccess.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// One triangle: 3 float positions (36 bytes) and 3 unsigned short indices (6 bytes).
std::string triangleBuffer() {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::uint16_t indices[3] = {0, 1, 2};
    std::string bytes(44, '\0');
    std::memcpy(bytes.data(), positions, sizeof positions);
    std::memcpy(bytes.data() + 36, indices, sizeof indices);
    return bytes;
}

// A one-triangle document whose buffer lies at `bufferUri`, with extra members spliced in.
std::string triangleDocument(const std::string& bufferUri, const std::string& extra = "") {
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                   {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
      "buffers":[{"uri":")" + bufferUri + R"(","byteLength":44}])" + extra + "}";
}

Result<GltfSceneOutput> loadOnMainQueue(const Url& url, const dispatch::CancellationToken& token = {}) {
    std::optional<Result<GltfSceneOutput>> result;
    const auto caller = std::this_thread::get_id();
    // The viewer's build delivers on the caller's executor: here, this thread's main queue.
    GltfSceneLoader::load(url, dispatch::mainQueue(), token, [&](Result<GltfSceneOutput> r) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        result = std::move(r);
    });
    dispatch::mainQueue().runUntil([&] { return result.has_value(); });
    return std::move(*result);
}

class GltfSceneLoaderTest : public testing::Test {
protected:
    void SetUp() override { Bundle::setRunsAsExtensionForTesting(false); }
    void TearDown() override { Bundle::setRunsAsExtensionForTesting(std::nullopt); }
    test::IsolatedHome home;
    test::TempDir dir;
};

TEST_F(GltfSceneLoaderTest, LoadsADocumentWithItsRelativeBuffer) {
    dir.write("tri.bin", triangleBuffer());
    const auto path = dir.write("tri.gltf", triangleDocument("tri.bin"));
    LogCapture log;
    const auto output = loadOnMainQueue(Url::fileURL(path));
    ASSERT_TRUE(output) << output.error().message;
    ASSERT_TRUE(output->scene);
    int geometries = 0;
    std::as_const(*output->scene->rootNode()).walk([&](const scenegraph::Node& node) {
        if (node.geometry()) ++geometries;
    });
    EXPECT_EQ(geometries, 1);
    EXPECT_TRUE(output->animations.empty());
    EXPECT_TRUE(log.messages("SceneLoading").empty());
}

TEST_F(GltfSceneLoaderTest, MissingBufferFailsWithTheFileSystemErrorAndOneLogLine) {
    const auto path = dir.write("tri.gltf", triangleDocument("tri.bin"));
    LogCapture log;
    const auto output = loadOnMainQueue(Url::fileURL(path));
    ASSERT_FALSE(output);
    // The resource check's own error, not the asset loader's: it ran first.
    EXPECT_EQ(output.error().domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(output.error().code, ENOENT);
    const auto lines = log.messages("SceneLoading");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "GLTF load failed: " + path + ": " + output.error().message);
    EXPECT_FALSE(SecurityScopedAccess::isAccessing(Url::fileURL(path)));
}

TEST_F(GltfSceneLoaderTest, EscapedBlankAndClimbingPathsNameExistingFiles) {
    dir.write("with blank.bin", triangleBuffer());
    const auto blank = dir.write("a.gltf", triangleDocument("with%20blank.bin"));
    EXPECT_TRUE(loadOnMainQueue(Url::fileURL(blank)));

    dir.write("shared/tri.bin", triangleBuffer());
    const auto climbing = dir.write("models/b.gltf", triangleDocument("../shared/tri.bin"));
    EXPECT_TRUE(GltfSceneLoader::validateResourceURIs(Url::fileURL(climbing)));
    EXPECT_TRUE(loadOnMainQueue(Url::fileURL(climbing)));
}

TEST_F(GltfSceneLoaderTest, RefusedUriFormsNameTheUriAsWritten) {
    dir.write("tri.bin", triangleBuffer());
    const std::string absolute = dir.str() + "/tri.bin";
    const std::vector<std::string> refused = {
        absolute, "file://" + absolute, "http://example.org/tri.bin", "//host/tri.bin",
        "tri.bin?x=1", "tri.bin?", "tri.bin#frag", "tri%zz.bin", "tri%2.bin",
    };
    for (const auto& uri : refused) {
        SCOPED_TRACE(uri);
        const auto path = dir.write("refused.gltf", triangleDocument(uri));
        const auto checked = GltfSceneLoader::validateResourceURIs(Url::fileURL(path));
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), GltfSceneLoader::makeError(
                                       "Only local relative resource paths and data URIs are supported: " + uri));
    }
}

TEST_F(GltfSceneLoaderTest, DataUrisInAnyCaseAreAcceptedWithoutDecoding) {
    for (const std::string uri : {"data:application/octet-stream;base64,AAAA", "DATA:garbage%%%", "Data:"}) {
        SCOPED_TRACE(uri);
        const auto path = dir.write("data.gltf", triangleDocument(uri));
        EXPECT_TRUE(GltfSceneLoader::validateResourceURIs(Url::fileURL(path)));
    }
    const std::string bytes = triangleBuffer();
    const auto embedded = dir.write(
        "embedded.gltf",
        triangleDocument("DATA:application/octet-stream;base64," +
                         base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))));
    EXPECT_TRUE(loadOnMainQueue(Url::fileURL(embedded)));
}

TEST_F(GltfSceneLoaderTest, ListsWithANonObjectMemberAreNotChecked) {
    dir.write("tri.bin", triangleBuffer());
    const auto path = dir.write("images.gltf", triangleDocument("tri.bin", R"(,"images":[{"uri":"/abs.png"},3])"));
    EXPECT_TRUE(GltfSceneLoader::validateResourceURIs(Url::fileURL(path)));
    const auto checked = dir.write("images2.gltf", triangleDocument("tri.bin", R"(,"images":[{"uri":"/abs.png"}]})"));
    EXPECT_FALSE(GltfSceneLoader::validateResourceURIs(Url::fileURL(checked)));
    // Entries without a text uri (stored in buffer views) are skipped.
    const auto views = dir.write("views.gltf", triangleDocument("tri.bin", R"(,"images":[{"bufferView":0},{"uri":7}])"));
    EXPECT_TRUE(GltfSceneLoader::validateResourceURIs(Url::fileURL(views)));
}

TEST_F(GltfSceneLoaderTest, DocumentErrors) {
    const auto list = dir.write("list.gltf", "[1, 2]");
    const auto listed = loadOnMainQueue(Url::fileURL(list));
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), GltfSceneLoader::makeError("Invalid GLTF document."));

    const auto broken = dir.write("broken.gltf", "{\"asset\":");
    const auto parsed = loadOnMainQueue(Url::fileURL(broken));
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().domain, "JSONParser");

    const auto missing = loadOnMainQueue(Url::fileURL(dir.str() + "/missing.gltf"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST_F(GltfSceneLoaderTest, OnlyLocalGltfFilesWithoutALogLine) {
    dir.write("tri.bin", triangleBuffer());
    const auto upper = dir.write("UPPER.GLTF", triangleDocument("tri.bin"));
    EXPECT_TRUE(loadOnMainQueue(Url::fileURL(upper)));

    LogCapture log;
    const std::vector<Url> refused = {*Url::parse("https://example.org/model.gltf"),
                                      Url::fileURL(dir.write("model.glb", "glTF")), Url::fileURL(dir.str() + "/x.obj")};
    for (const auto& url : refused) {
        SCOPED_TRACE(url.absoluteString());
        const auto output = loadOnMainQueue(url);
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error(), GltfSceneLoader::makeError("Only local .gltf files are supported."));
    }
    EXPECT_TRUE(log.records().empty());
}

TEST_F(GltfSceneLoaderTest, ACancelledLoadFailsOnceTheAssetLoaderHasReported) {
    dir.write("tri.bin", triangleBuffer());
    const auto path = dir.write("tri.gltf", triangleDocument("tri.bin"));
    dispatch::CancellationToken token;
    std::optional<Result<GltfSceneOutput>> result;
    LogCapture log;
    GltfSceneLoader::load(Url::fileURL(path), dispatch::mainQueue(), token,
                          [&](Result<GltfSceneOutput> r) { result = std::move(r); });
    // The steps before the wait ran on this thread; the asset loader now works on its queue.
    EXPECT_FALSE(result.has_value());
    token.cancel();
    dispatch::mainQueue().runUntil([&] { return result.has_value(); });
    ASSERT_FALSE(*result);
    EXPECT_TRUE(isCancellation(result->error()));
    EXPECT_EQ(log.messages("SceneLoading").size(), 1u);
}

TEST_F(GltfSceneLoaderTest, ExtensionsRunTheirStepsOnTheBackgroundExecutor) {
    Bundle::setRunsAsExtensionForTesting(true);
    dir.write("tri.bin", triangleBuffer());
    const auto path = dir.write("tri.gltf", triangleDocument("tri.bin"));
    std::promise<bool> onBackground;
    GltfSceneLoader::load(Url::fileURL(path), dispatch::mainQueue(), {}, [&](Result<GltfSceneOutput> r) {
        EXPECT_TRUE(r);
        onBackground.set_value(dispatch::backgroundExecutor().isCurrent());
    });
    auto answer = onBackground.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

TEST_F(GltfSceneLoaderTest, ConcurrentLoadsAreIndependent) {
    dir.write("tri.bin", triangleBuffer());
    const auto good = dir.write("good.gltf", triangleDocument("tri.bin"));
    const auto bad = dir.write("bad.gltf", triangleDocument("nope.bin"));
    std::vector<std::future<bool>> results;
    for (int i = 0; i < 8; ++i) {
        results.push_back(std::async(std::launch::async, [&, i] {
            return GltfSceneLoader::loadAndWait(Url::fileURL(i % 2 ? good : bad)).has_value();
        }));
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(results[i].get(), i % 2 == 1);
}

}  // namespace
}  // namespace orvalis
