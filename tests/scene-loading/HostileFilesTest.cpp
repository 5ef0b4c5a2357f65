// Documents that try to make a load read what it should not: pipes, devices, huge sparse
// files, files cut short, and paths or links that lead out of the document's folder. Each
// is built here in a fresh folder and loaded as the extensions load it (confined to the
// document's folder tree and the authorized folders) and as the viewer loads it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bookmark.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SymbolLookup.h"
#include "platform/foundation/Url.h"
#include "scene-loading/GltfFolderTokenStore.h"
#include "platform/gltf/DecodeBudget.h"
#include "scene-loading/GltfSceneLoader.h"
#include "support/MemoryUse.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

namespace fs = std::filesystem;

// Bytes that must never show up in an error or a log line.
constexpr const char* kSecret = "SECRET-5f3a";

// One triangle: 3 float positions (36 bytes) and 3 unsigned short indices (6 bytes), then
// two bytes of padding: 44 bytes, as the document declares.
std::string paddedTriangleBuffer() {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::uint16_t indices[3] = {0, 1, 2};
    std::string bytes(44, '\0');
    std::memcpy(bytes.data(), positions, sizeof positions);
    std::memcpy(bytes.data() + 36, indices, sizeof indices);
    return bytes;
}

// A one-triangle document whose 44-byte buffer lies at `bufferUri`; with `imageUri`, the
// triangle is textured from that image.
std::string texturableTriangleDocument(const std::string& bufferUri, const std::string& imageUri = "") {
    std::string document = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                   {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
      "buffers":[{"uri":")" + bufferUri + R"(","byteLength":44}],)";
    if (imageUri.empty())
        return document + R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})";
    return document + R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],
      "materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
      "textures":[{"source":0}],"images":[{"uri":")" + imageUri + R"(","mimeType":"image/jpeg"}]})";
}

Error refused(const std::string& uri) {
    return GltfSceneLoader::makeError("Only local relative resource paths and data URIs are supported: " + uri);
}

// What a load must end with: a scene, or exactly this error (domain, code and text; a code
// of -1 is not compared).
struct Outcome {
    std::optional<Error> error;
    static Outcome loads() { return {}; }
    static Outcome fails(Error error) { return {std::move(error)}; }
};

// The folder of one case: the document lives in `models/`; `outside/` holds a secret file
// beside it; `shared/` is a folder that cases may authorize.
class Scene {
public:
    Scene() {
        fs::create_directories(models());
        dir_.write("outside/tri.bin", paddedTriangleBuffer());
        dir_.write("outside/secret.txt", std::string(kSecret) + std::string(100, 'x'));
        dir_.write("shared/tri.bin", paddedTriangleBuffer());
    }
    fs::path root() const { return dir_.path(); }
    fs::path models() const { return dir_.path() / "models"; }
    std::string write(const std::string& relative, const std::string& content) const {
        return dir_.write(relative, content);
    }
    // The document at models/doc.gltf.
    std::string document(const std::string& text) const { return write("models/doc.gltf", text); }
    void link(const std::string& relative, const fs::path& target) const {
        fs::create_directories((root() / relative).parent_path());
        fs::create_symlink(target, root() / relative);
    }
    void fifo(const std::string& relative) const {
        fs::create_directories((root() / relative).parent_path());
        ASSERT_EQ(::mkfifo((root() / relative).c_str(), 0600), 0) << std::strerror(errno);
    }
    // A buffer file of `length` bytes: the triangle's first bytes, then a hole.
    void buffer(const std::string& relative, std::uint64_t length) const {
        const std::string path = write(relative, paddedTriangleBuffer().substr(0, std::min<std::uint64_t>(length, 44)));
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0) << std::strerror(errno);
    }
    // Authorizes `shared/` as the viewer does when the user picks it in the settings.
    void authorizeShared() const {
        GltfFolderTokenStore::resetProcessStateForTesting();
        Bundle::setRunsAsExtensionForTesting(false);
        ASSERT_TRUE(GltfFolderTokenStore::authorizeFolder(Url::fileURL((root() / "shared").string(), true)));
    }
    // A manifest that files a real token of `shared/` under `key`, as someone who can write
    // the file but holds no key of the sandbox could make it.
    void fileSharedTokenUnder(const std::string& key) const {
        using Issue = char* (*)(const char*, const char*, std::uint64_t);
        auto issue = reinterpret_cast<Issue>(SymbolLookup::find("sandbox_extension_issue_file"));
        ASSERT_NE(issue, nullptr);
        char* token = issue("com.apple.app-sandbox.read", (root() / "shared").c_str(), 0);
        ASSERT_NE(token, nullptr);
        const std::string text = token;
        std::free(token);
        ASSERT_TRUE(GltfFolderTokenStore::make()->writeManifest({{key, text}}));
    }
    // An extension's bookmarks file that files a bookmark of `shared/` under `key`.
    void fileSharedBookmarkUnder(const std::string& key) const {
        auto bookmark = Bookmark::create(Url::fileURL((root() / "shared").string(), true),
                                         BookmarkOptions::securityScopeReadOnly);
        ASSERT_TRUE(bookmark);
        ASSERT_TRUE(GltfFolderTokenStore::saveBookmarks({{key, *bookmark}}));
    }

    // An extension's bookmarks file that holds `data` for `outside/`, filed under that folder,
    // as someone who can write the file but holds no key of the sandbox could make it.
    void fileOutsideBookmark(const std::function<std::vector<std::uint8_t>(const std::string&)>& data) const {
        const std::string outside = (root() / "outside").string();
        ASSERT_TRUE(GltfFolderTokenStore::saveBookmarks({{outside, data(outside)}}));
    }

private:
    test::TempDir dir_;
};

// Bookmark data that claims `folder` under a seal that no key made.
std::vector<std::uint8_t> handSealedBookmark(const std::string& folder) {
    auto made = Bookmark::create(Url::fileURL(folder, true), BookmarkOptions::securityScopeReadOnly);
    auto dict = *decodePropertyList(*made)->asDictionary();
    dict.insert_or_assign("seal", PropertyList::fromData(std::vector<std::uint8_t>(32, 0x5a)));
    return *encodeBinaryPropertyList(PropertyList(std::move(dict)));
}

struct HostileCase {
    const char* name;
    // Makes the files and returns the path of the document to load.
    std::function<std::string(const Scene&)> build;
    Outcome inExtension;
    // None: the viewer reads whatever its user can; what that file makes is not checked.
    std::optional<Outcome> inViewer;
};

const std::vector<HostileCase>& hostileCases() {
    static const std::vector<HostileCase> cases = {
        {"a pipe as the buffer",
         [](const Scene& s) {
             s.fifo("models/pipe.bin");
             return s.document(texturableTriangleDocument("pipe.bin"));
         },
         Outcome::fails(refused("pipe.bin")), Outcome::fails(refused("pipe.bin"))},
        {"a pipe as the image",
         [](const Scene& s) {
             s.buffer("models/tri.bin", 44);
             s.fifo("models/pipe.jpg");
             return s.document(texturableTriangleDocument("tri.bin", "pipe.jpg"));
         },
         Outcome::fails(refused("pipe.jpg")), Outcome::fails(refused("pipe.jpg"))},
        {"a pipe as the document",
         [](const Scene& s) {
             s.fifo("models/doc.gltf");
             return (s.models() / "doc.gltf").string();
         },
         Outcome::fails(Error{"NSPOSIXErrorDomain", EINVAL,
                              "The file \u201cdoc.gltf\u201d couldn\u2019t be read: it is not a regular file"}),
         Outcome::fails(Error{"NSPOSIXErrorDomain", EINVAL,
                              "The file \u201cdoc.gltf\u201d couldn\u2019t be read: it is not a regular file"})},
        {"/dev/zero through a link",
         [](const Scene& s) {
             s.link("models/zero.bin", "/dev/zero");
             return s.document(texturableTriangleDocument("zero.bin"));
         },
         Outcome::fails(refused("zero.bin")), Outcome::fails(refused("zero.bin"))},
        {"/dev/urandom through a link as the image",
         [](const Scene& s) {
             s.buffer("models/tri.bin", 44);
             s.link("models/noise.jpg", "/dev/urandom");
             return s.document(texturableTriangleDocument("tri.bin", "noise.jpg"));
         },
         Outcome::fails(refused("noise.jpg")), Outcome::fails(refused("noise.jpg"))},
        {"/dev/zero through ..",
         [](const Scene& s) { return s.document(texturableTriangleDocument("../../../../../../../../../../dev/zero")); },
         Outcome::fails(refused("../../../../../../../../../../dev/zero")),
         Outcome::fails(refused("../../../../../../../../../../dev/zero"))},
        {"a 10 GiB sparse file of which 44 bytes are declared",
         [](const Scene& s) {
             s.buffer("models/sparse.bin", std::uint64_t{10} << 30);
             return s.document(texturableTriangleDocument("sparse.bin"));
         },
         Outcome::loads(), Outcome::loads()},
        {"a file shorter than declared",
         [](const Scene& s) {
             s.buffer("models/short.bin", 43);
             return s.document(texturableTriangleDocument("short.bin"));
         },
         Outcome::fails(Error{"GltfAssetLoader", -1, "buffer 0 holds 43 bytes but declares 44"}),
         Outcome::fails(Error{"GltfAssetLoader", -1, "buffer 0 holds 43 bytes but declares 44"})},
        {"a file longer than declared",
         [](const Scene& s) {
             s.buffer("models/long.bin", 1 << 20);
             return s.document(texturableTriangleDocument("long.bin"));
         },
         Outcome::loads(), Outcome::loads()},
        {"../../etc outside the folder",
         [](const Scene& s) { return s.document(texturableTriangleDocument("../../../../../../../../../../etc/passwd")); },
         Outcome::fails(refused("../../../../../../../../../../etc/passwd")), std::nullopt},
        {"a file beside the folder through ..",
         [](const Scene& s) { return s.document(texturableTriangleDocument("../outside/tri.bin")); },
         Outcome::fails(refused("../outside/tri.bin")), Outcome::loads()},
        {"a link to a file outside",
         [](const Scene& s) {
             s.link("models/tri.bin", s.root() / "outside" / "tri.bin");
             return s.document(texturableTriangleDocument("tri.bin"));
         },
         Outcome::fails(refused("tri.bin")), Outcome::loads()},
        {"a link to a secret outside, declared as an image",
         [](const Scene& s) {
             s.buffer("models/tri.bin", 44);
             s.link("models/picture.jpg", s.root() / "outside" / "secret.txt");
             return s.document(texturableTriangleDocument("tri.bin", "picture.jpg"));
         },
         Outcome::fails(refused("picture.jpg")), Outcome::loads()},
        {"a linked folder that leads outside",
         [](const Scene& s) {
             s.link("models/more", s.root() / "outside");
             return s.document(texturableTriangleDocument("more/tri.bin"));
         },
         Outcome::fails(refused("more/tri.bin")), Outcome::loads()},
        {"a link to a file inside",
         [](const Scene& s) {
             s.buffer("models/data/tri.bin", 44);
             s.link("models/tri.bin", "data/tri.bin");
             return s.document(texturableTriangleDocument("tri.bin"));
         },
         Outcome::loads(), Outcome::loads()},
        {".. that stays inside the tree",
         [](const Scene& s) {
             s.buffer("models/tri.bin", 44);
             fs::create_directories(s.models() / "sub");
             return s.document(texturableTriangleDocument("sub/../../models/tri.bin"));
         },
         Outcome::loads(), Outcome::loads()},
        {"a document opened through a linked folder",
         [](const Scene& s) {
             s.buffer("models/tri.bin", 44);
             s.document(texturableTriangleDocument("tri.bin"));
             s.link("alias", s.models());
             return (s.root() / "alias" / "doc.gltf").string();
         },
         Outcome::loads(), Outcome::loads()},
        {"an authorized folder outside",
         [](const Scene& s) {
             s.authorizeShared();
             return s.document(texturableTriangleDocument("../shared/tri.bin"));
         },
         Outcome::loads(), Outcome::loads()},
        {"a token of another folder filed under /",
         [](const Scene& s) {
             s.fileSharedTokenUnder("/");
             return s.document(texturableTriangleDocument("../outside/tri.bin"));
         },
         Outcome::fails(refused("../outside/tri.bin")), Outcome::loads()},
        {"a bookmark of another folder filed under /",
         [](const Scene& s) {
             s.fileSharedBookmarkUnder("/");
             return s.document(texturableTriangleDocument("../outside/tri.bin"));
         },
         Outcome::fails(refused("../outside/tri.bin")), Outcome::loads()},
        {"a bookmark of the earlier, unsealed format in the extension's own file",
         [](const Scene& s) {
             s.fileOutsideBookmark([](const std::string& folder) { return test::unsealedBookmarkData(folder, true); });
             return s.document(texturableTriangleDocument("../outside/tri.bin"));
         },
         Outcome::fails(refused("../outside/tri.bin")), Outcome::loads()},
        {"a bookmark sealed by hand in the extension's own file",
         [](const Scene& s) {
             s.fileOutsideBookmark(handSealedBookmark);
             return s.document(texturableTriangleDocument("../outside/tri.bin"));
         },
         Outcome::fails(refused("../outside/tri.bin")), Outcome::loads()},
        {"a folder outside that is not authorized",
         [](const Scene& s) { return s.document(texturableTriangleDocument("../shared/tri.bin")); },
         Outcome::fails(refused("../shared/tri.bin")), Outcome::loads()},
    };
    return cases;
}

class HostileFilesTest : public testing::TestWithParam<bool> {
protected:
    void TearDown() override {
        Bundle::setRunsAsExtensionForTesting(std::nullopt);
        GltfFolderTokenStore::resetProcessStateForTesting();
    }
    bool inExtension() const { return GetParam(); }
};

TEST_P(HostileFilesTest, EachDocumentEndsAsExpectedWithoutQuotingWhatItReached) {
    for (const HostileCase& hostile : hostileCases()) {
        SCOPED_TRACE(hostile.name);
        const std::optional<Outcome> expected = inExtension() ? hostile.inExtension : hostile.inViewer;
        test::IsolatedHome home;
        Scene scene;
        const std::string document = hostile.build(scene);
        // Each load starts as a fresh process of its kind would.
        GltfFolderTokenStore::resetProcessStateForTesting();
        Bundle::setRunsAsExtensionForTesting(inExtension());
        LogCapture log;

        const auto output = GltfSceneLoader::loadAndWait(Url::fileURL(document));

        if (!expected) continue;
        if (!expected->error) {
            EXPECT_TRUE(output) << output.error().message;
        } else if (!output) {
            EXPECT_EQ(output.error().domain, expected->error->domain);
            if (expected->error->code != -1) {
                EXPECT_EQ(output.error().code, expected->error->code);
            }
            EXPECT_EQ(output.error().message, expected->error->message);
        } else {
            ADD_FAILURE() << "loaded, expected: " << expected->error->message;
        }
        if (!output) {
            EXPECT_EQ(output.error().message.find(kSecret), std::string::npos);
        }
        for (const auto& line : log.messages()) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(ExtensionsAndViewer, HostileFilesTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("InAnExtension") : std::string("InTheViewer");
                         });

// A running extension reads an authorized folder only while its path holds that folder:
// once the folder is renamed and a link to another folder takes its place, the next load
// is refused, though the grant was consumed by the earlier one.
TEST(HostileGrantTest, AnAuthorizedFolderReplacedByALinkIsNotReadAtTheNextLoad) {
    test::IsolatedHome home;
    Scene scene;
    scene.authorizeShared();
    const std::string document = scene.document(texturableTriangleDocument("../shared/tri.bin"));
    GltfFolderTokenStore::resetProcessStateForTesting();
    Bundle::setRunsAsExtensionForTesting(true);

    const auto first = GltfSceneLoader::loadAndWait(Url::fileURL(document));
    EXPECT_TRUE(first) << first.error().message;

    fs::rename(scene.root() / "shared", scene.root() / "shared-before");
    scene.link("shared", scene.root() / "outside");
    const auto second = GltfSceneLoader::loadAndWait(Url::fileURL(document));
    Bundle::setRunsAsExtensionForTesting(std::nullopt);
    GltfFolderTokenStore::resetProcessStateForTesting();

    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), refused("../shared/tri.bin"));
}

// The viewer may read any file of its user, but when that file is no picture, the log line
// of the failed image says so without quoting the file's bytes.
TEST(HostileImageTest, AnImageThatIsNoPictureIsLoggedWithoutItsBytes) {
    test::IsolatedHome home;
    Scene scene;
    scene.buffer("models/tri.bin", 44);
    scene.link("models/picture.jpg", scene.root() / "outside" / "secret.txt");
    const std::string document = scene.document(texturableTriangleDocument("tri.bin", "picture.jpg"));
    Bundle::setRunsAsExtensionForTesting(false);
    LogCapture log;
    const auto output = GltfSceneLoader::loadAndWait(Url::fileURL(document));
    Bundle::setRunsAsExtensionForTesting(std::nullopt);

    ASSERT_TRUE(output) << output.error().message;
    const auto lines = log.messages("SceneLoading");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("picture.jpg"), std::string::npos) << lines[0];
    // "SE" of the secret, as a decoder would print the first bytes it did not expect.
    for (const char* quoted : {"0x53", "0x45", kSecret}) EXPECT_EQ(lines[0].find(quoted), std::string::npos) << lines[0];
}

// A document is read no further than the load's budget allows, whatever size its file
// reports: one that reports none and never ends (the kernel's page map of the process,
// 8 bytes for every page it could address) and a file of a gigabyte (a hole, read as
// zeros) each fail with the budget's error in words, having read and taken a small part
// of the budget, in the extensions and in the viewer.
TEST(HostileDocumentTest, ADocumentIsReadNoFurtherThanTheBudgetAllows) {
    constexpr std::uint64_t kBudget = 16u << 20;
    struct Case {
        const char* name;
        std::function<std::string(const Scene&)> build;
    };
    const Case cases[] = {
        {"/proc/self/pagemap through a link",
         [](const Scene& s) {
             s.link("models/doc.gltf", "/proc/self/pagemap");
             return (s.models() / "doc.gltf").string();
         }},
        {"a file of a gigabyte",
         [](const Scene& s) {
             const std::string path = s.document("{");
             EXPECT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0) << std::strerror(errno);
             return path;
         }},
    };
    GltfSceneLoader::setDecodeBudgetForTesting(kBudget);
    for (const bool inExtension : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inExtension ? " in an extension" : " in the viewer"));
            test::IsolatedHome home;
            Scene scene;
            const std::string document = c.build(scene);
            GltfFolderTokenStore::resetProcessStateForTesting();
            Bundle::setRunsAsExtensionForTesting(inExtension);

            const auto memory = test::MemoryUse::start();
            const std::uint64_t readBefore = test::bytesReadByThisProcess();
            const auto output = GltfSceneLoader::loadAndWait(Url::fileURL(document));
            const std::uint64_t read = test::bytesReadByThisProcess() - readBefore;

            ASSERT_FALSE(output);
            EXPECT_EQ(output.error().domain, "GltfAssetLoader");
            EXPECT_EQ(output.error().code, gltf::kBudgetExceeded);
            EXPECT_NE(output.error().message.find("parsing the"), std::string::npos) << output.error().message;
            EXPECT_LT(read, kBudget / 8);
            if (memory) {
                EXPECT_LT(memory->peakGrowth(), kBudget / 2);
            }
        }
    }
    GltfSceneLoader::setDecodeBudgetForTesting(std::nullopt);
    Bundle::setRunsAsExtensionForTesting(std::nullopt);
    GltfFolderTokenStore::resetProcessStateForTesting();
}

}  // namespace
}  // namespace orvalis
