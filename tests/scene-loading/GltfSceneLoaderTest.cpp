#include "scene-loading/GltfSceneLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>
#include <thread>
#include <utility>

#include "platform/foundation/Base64.h"
#include "platform/foundation/BootSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/SecurityScopedAccess.h"
#include "platform/gltf/DracoDecoderRegistry.h"
#include "scene-loading/GLTFDracoBootstrap.h"
#include "scene-loading/internal/KSDracoDecompressor.h"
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

// A Draco decoder that holds the asset loader inside its parse until the test lets it go,
// then gives one triangle: a test can act while the asset loader is known to be working.
struct HeldDecoder {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool entered = false;
    static inline bool released = false;

    static void reset() {
        std::lock_guard lock(mutex);
        entered = false;
        released = false;
    }
    static void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    static bool waitUntilEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [] { return entered; });
    }
    static std::unique_ptr<gltf::DecodedPrimitive> decode(const gltf::BufferView*, const gltf::Buffer*,
                                                          const gltf::DracoAttributeMap&) {
        {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [] { return released; });
        }
        const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const std::uint32_t indices[3] = {0, 1, 2};
        std::vector<std::uint8_t> bytes(sizeof positions + sizeof indices);
        std::memcpy(bytes.data(), positions, sizeof positions);
        std::memcpy(bytes.data() + sizeof positions, indices, sizeof indices);
        auto primitive = std::make_unique<gltf::DecodedPrimitive>();
        primitive->buffers.push_back({});
        primitive->buffers[0].byteLength = bytes.size();
        primitive->buffers[0].data = gltf::BufferData::fromVector(std::move(bytes));
        primitive->bufferViews.push_back({});
        primitive->bufferViews[0].byteLength = primitive->buffers[0].byteLength;
        gltf::Accessor position;
        position.bufferView = 0;
        position.count = 3;
        position.type = gltf::AccessorType::Vec3;
        gltf::Accessor index;
        index.bufferView = 0;
        index.byteOffset = sizeof positions;
        index.count = 3;
        index.componentType = gltf::ComponentType::UnsignedInt;
        primitive->accessors = {position, index};
        primitive->attributes = {{"POSITION", 0}};
        primitive->indices = 1;
        return primitive;
    }
};

// One Draco-compressed triangle; its four "compressed" bytes are in a data URI.
std::string dracoTriangleDocument() {
    return R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_draco_mesh_compression"],
      "extensionsRequired":["KHR_draco_mesh_compression"],"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
      "buffers":[{"byteLength":4,"uri":"data:application/octet-stream;base64,0dLT1A=="}],
      "bufferViews":[{"buffer":0,"byteLength":4}],
      "accessors":[{"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                   {"componentType":5125,"count":3,"type":"SCALAR"}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,
        "extensions":{"KHR_draco_mesh_compression":{"bufferView":0,"attributes":{"POSITION":0}}}}]}]})";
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
    // The second document is one the asset loader refuses for a reason of its own (a glTF
    // version it does not read) before it looks at any buffer: only a resource check that
    // runs before the asset loader answers it with the missing file.
    std::string olderVersion = triangleDocument("tri.bin");
    olderVersion.replace(olderVersion.find("\"2.0\""), 5, "\"1.0\"");
    for (const auto& document : {triangleDocument("tri.bin"), olderVersion}) {
        SCOPED_TRACE(document.substr(0, 40));
        const auto path = dir.write("tri.gltf", document);
        LogCapture log;
        const auto output = loadOnMainQueue(Url::fileURL(path));
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().domain, "NSPOSIXErrorDomain");
        EXPECT_EQ(output.error().code, ENOENT);
        const auto lines = log.messages("SceneLoading");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "GLTF load failed: " + path + ": " + output.error().message);
        EXPECT_FALSE(SecurityScopedAccess::isAccessing(Url::fileURL(path)));
    }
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

// The asset loader is held inside its parse (by the Draco decoder) while the load is
// cancelled: the load keeps waiting, fails with the cancellation error only once the asset
// loader has reported, and the loader stops there (the image after the parse, which cannot
// be decoded and would log that, is never decoded). A load cancelled before it starts never
// reaches the parse.
class GltfSceneLoaderCancellationTest : public GltfSceneLoaderTest {
protected:
    void SetUp() override {
        GltfSceneLoaderTest::SetUp();
        GLTFDracoBootstrap::enable();  // so that restoring the name below leaves the real decoder
        savedDecoder_ = gltf::DracoDecoderRegistry::decoderClassName();
        HeldDecoder::reset();
        gltf::DracoDecoderRegistry::registerDecoderClass("TestHeldDecoder", &HeldDecoder::decode);
        gltf::DracoDecoderRegistry::setDecoderClassName("TestHeldDecoder");
    }
    void TearDown() override {
        HeldDecoder::release();  // never leave the asset loader's queue held
        gltf::DracoDecoderRegistry::setDecoderClassName(savedDecoder_);
        GltfSceneLoaderTest::TearDown();
    }
    std::string savedDecoder_;
};

// The Draco triangle with a base colour texture whose image is no picture.
std::string dracoTriangleWithBrokenImage() {
    std::string document = dracoTriangleDocument();
    const std::string primitiveStart = R"("indices":1,)";
    document.replace(document.find(primitiveStart), primitiveStart.size(), primitiveStart + R"("material":0,)");
    document.pop_back();
    return document + R"(,"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
      "textures":[{"source":0}],"images":[{"uri":"data:image/png;base64,AAAA"}]})";
}

TEST_F(GltfSceneLoaderCancellationTest, ACancelledLoadStopsOnceTheAssetLoaderHasReported) {
    const auto path = dir.write("draco.gltf", dracoTriangleWithBrokenImage());
    for (const bool cancelFirst : {true, false}) {
        SCOPED_TRACE(cancelFirst ? "cancelled before the load" : "cancelled during the parse");
        HeldDecoder::reset();
        dispatch::CancellationToken token;
        if (cancelFirst) token.cancel();
        std::optional<Result<GltfSceneOutput>> result;
        LogCapture log;
        GltfSceneLoader::load(Url::fileURL(path), dispatch::mainQueue(), token,
                              [&](Result<GltfSceneOutput> r) { result = std::move(r); });
        if (cancelFirst) {
            dispatch::mainQueue().runUntil([&] { return result.has_value(); });
            std::lock_guard lock(HeldDecoder::mutex);
            EXPECT_FALSE(HeldDecoder::entered) << "a load cancelled before it started reached the parse";
        } else {
            ASSERT_TRUE(HeldDecoder::waitUntilEntered()) << "the asset loader never ran";
            token.cancel();
            // Whatever was posted to the caller's executor has run: still no result.
            dispatch::mainQueue().drain();
            ASSERT_FALSE(result.has_value()) << "the load ended while the asset loader was parsing";
            HeldDecoder::release();
            dispatch::mainQueue().runUntil([&] { return result.has_value(); });
        }
        ASSERT_FALSE(*result);
        EXPECT_TRUE(isCancellation(result->error()));
        // One line, the failed load's: the image was never decoded.
        EXPECT_EQ(log.messages("SceneLoading").size(), 1u);
    }
    // The same document loads when nobody cancels, and its broken image is logged.
    HeldDecoder::release();
    LogCapture log;
    const auto output = loadOnMainQueue(Url::fileURL(path));
    EXPECT_TRUE(output) << output.error().message;
    EXPECT_EQ(log.messages("SceneLoading").size(), 1u);
}

// The loader's own steps (here: the folder activation, seen through the boot-session
// source it reads) run on the background executor in every program, never on the caller's
// thread (the viewer's main thread); the completion comes on the caller's executor in the
// viewer and on the background executor in the extensions.
TEST_F(GltfSceneLoaderTest, TheLoadersOwnStepsRunOnTheBackgroundExecutor) {
    dir.write("tri.bin", triangleBuffer());
    const auto path = dir.write("tri.gltf", triangleDocument("tri.bin"));
    const auto caller = std::this_thread::get_id();
    for (const bool extension : {false, true}) {
        SCOPED_TRACE(extension ? "extension" : "viewer");
        Bundle::setRunsAsExtensionForTesting(extension);
        std::mutex mutex;
        std::vector<std::pair<std::thread::id, bool>> steps;  // thread, on the background executor
        BootSession::setSourceForTesting([&] {
            std::lock_guard lock(mutex);
            steps.emplace_back(std::this_thread::get_id(), dispatch::backgroundExecutor().isCurrent());
            return std::optional<std::string>("test-boot-session");
        });
        std::promise<std::pair<std::thread::id, bool>> completed;
        GltfSceneLoader::load(Url::fileURL(path), dispatch::mainQueue(), {}, [&](Result<GltfSceneOutput> r) {
            EXPECT_TRUE(r);
            completed.set_value({std::this_thread::get_id(), dispatch::backgroundExecutor().isCurrent()});
        });
        auto completion = completed.get_future();
        if (!extension) dispatch::mainQueue().runUntil([&] {
            return completion.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        ASSERT_EQ(completion.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        BootSession::setSourceForTesting({});

        const auto [completionThread, completionOnBackground] = completion.get();
        std::lock_guard lock(mutex);
        ASSERT_FALSE(steps.empty());
        for (const auto& [thread, onBackground] : steps) {
            EXPECT_TRUE(onBackground);
            EXPECT_NE(thread, caller);
        }
        if (extension) {
            EXPECT_TRUE(completionOnBackground);
        } else {
            EXPECT_EQ(completionThread, caller);
        }
    }
}

// Counts the opens of a file, or of the files in a folder, through the kernel's notices.
class OpenCount {
public:
    explicit OpenCount(const std::string& path) : notices_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Closes too: the kernel merges identical notices in a row, so two opens would be one.
        watched_ = notices_.get() >= 0 && ::inotify_add_watch(notices_.get(), path.c_str(), IN_OPEN | IN_CLOSE) >= 0;
    }
    bool watching() const { return watched_; }
    // The opens since the last call.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(notices_.get(), buffer, sizeof buffer);
            if (got <= 0) return count;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    FileDescriptor notices_;
    bool watched_ = false;
};

// The document is opened once per load: the resource check and the asset loader share one
// read and one parse.
TEST_F(GltfSceneLoaderTest, ALoadReadsTheDocumentOnce) {
    dir.write("tri.bin", triangleBuffer());
    const auto path = dir.write("tri.gltf", triangleDocument("tri.bin"));
    OpenCount opens(path);
    ASSERT_TRUE(opens.watching());
    for (const bool extension : {false, true}) {
        SCOPED_TRACE(extension ? "extension" : "viewer");
        Bundle::setRunsAsExtensionForTesting(extension);
        (void)opens.take();
        const auto output = GltfSceneLoader::loadAndWait(Url::fileURL(path));
        ASSERT_TRUE(output) << output.error().message;
        EXPECT_EQ(opens.take(), 1);
    }
}

// A load cancelled before it starts (a newer request came, its window closed, the program
// is ending) opens no file of the model and fails with the cancellation error.
TEST_F(GltfSceneLoaderTest, ALoadCancelledBeforeItStartsOpensNoFile) {
    dir.write("tri.bin", triangleBuffer());
    const auto path = dir.write("tri.gltf", triangleDocument("tri.bin"));
    OpenCount opens(dir.str());
    ASSERT_TRUE(opens.watching());
    for (const bool extension : {false, true}) {
        SCOPED_TRACE(extension ? "extension" : "viewer");
        Bundle::setRunsAsExtensionForTesting(extension);
        dispatch::CancellationToken token;
        token.cancel();
        (void)opens.take();
        const auto output = GltfSceneLoader::loadAndWait(Url::fileURL(path), token);
        ASSERT_FALSE(output);
        EXPECT_TRUE(isCancellation(output.error()));
        EXPECT_EQ(opens.take(), 0);
    }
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
