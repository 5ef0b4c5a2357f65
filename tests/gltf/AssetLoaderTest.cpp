// The loader's contract: one handler call on the loader's queue, status 4 with the asset or
// -1 with an error; names for unnamed objects; resources beside the document and in data:
// URIs of any letter case; the list of extensions a document may require.

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/gltf/DecodeBudget.h"

#include "GltfTestHelpers.h"
#include "platform/gltf/AccessorReader.h"
#include "support/MemoryUse.h"
#include "support/TestSupport.h"

namespace orvalis::gltf {
namespace {

using test::dataUri;
using test::parseText;

struct HandlerCalls {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    int status = 0;
    std::shared_ptr<Asset> asset;
    std::optional<Error> error;
    std::thread::id thread;

    LoadHandler handler() {
        return [this](double, int s, std::shared_ptr<Asset> a, const std::optional<Error>& e, bool*) {
            std::lock_guard lock(mutex);
            ++calls;
            status = s;
            asset = std::move(a);
            error = e;
            thread = std::this_thread::get_id();
            changed.notify_all();
        };
    }
    void waitForCall() {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return calls > 0; }));
    }
};

TEST(GltfAssetLoader, AsyncLoadReportsCompletionOnceOnItsOwnQueue) {
    orvalis::test::TempDir folder;
    const std::string path = folder.write("scene.gltf", R"({"asset":{"version":"2.0"},"nodes":[{}],"scenes":[{"nodes":[0]}],"scene":0})");
    HandlerCalls calls;
    AssetLoader::load(Url::fileURL(path), {}, calls.handler());
    calls.waitForCall();
    std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.calls, 1);
    EXPECT_EQ(calls.status, LoadStatusComplete);
    ASSERT_TRUE(calls.asset);
    EXPECT_FALSE(calls.error);
    EXPECT_EQ(calls.asset->defaultScene, 0u);
    EXPECT_NE(calls.thread, std::this_thread::get_id());
}

TEST(GltfAssetLoader, AsyncLoadReportsFailureWithTheError) {
    orvalis::test::TempDir folder;
    const std::string path = folder.write("broken.gltf", R"({"asset":{"version":"2.0"},"extensionsRequired":["KHR_xmp"]})");
    HandlerCalls calls;
    AssetLoader::load(Url::fileURL(path), {}, calls.handler());
    calls.waitForCall();
    std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.calls, 1);
    EXPECT_EQ(calls.status, LoadStatusFailed);
    EXPECT_FALSE(calls.asset);
    ASSERT_TRUE(calls.error);
    EXPECT_EQ(calls.error->message, "The glTF extension \u201cKHR_xmp\u201d is required but not supported.");
}

TEST(GltfAssetLoader, UnnamedObjectsGetNamesByKindAndIndex) {
    auto asset = parseText(R"({"asset":{"version":"2.0"},
        "nodes":[{"name":"Root"},{},{"name":"  "}],"meshes":[],"materials":[{}],
        "animations":[{"name":"Walk","channels":[],"samplers":[]},{"channels":[],"samplers":[]}]})");
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_EQ(asset->nodes[0].name, "Root");
    EXPECT_FALSE(asset->nodes[0].isNameGenerated);
    EXPECT_EQ(asset->nodes[1].name, "node_1");
    EXPECT_TRUE(asset->nodes[1].isNameGenerated);
    EXPECT_EQ(asset->nodes[2].name, "  ");  // a blank name is the document's own
    EXPECT_EQ(asset->materials[0].name, "material_0");
    EXPECT_EQ(asset->animations[0].name, "Walk");
    EXPECT_EQ(asset->animations[1].name, "animation_1");
    EXPECT_TRUE(asset->animations[1].isNameGenerated);
}

TEST(GltfAssetLoader, DataUrisOfAnyLetterCaseAndPercentEncodedOnes) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
    const std::string base64 = dataUri(bytes).substr(std::string("data:application/octet-stream;base64,").size());
    for (const std::string& uri : {"data:application/octet-stream;base64," + base64,
                                   "DATA:application/octet-stream;BASE64," + base64, "Data:;base64," + base64,
                                   std::string("data:application/octet-stream,%01%02%03%04")}) {
        SCOPED_TRACE(uri);
        auto asset = parseText(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":")" + uri + R"("}]})");
        ASSERT_TRUE(asset) << asset.error().message;
        ASSERT_TRUE(asset->buffers[0].data);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), asset->buffers[0].data->bytes().begin(),
                               asset->buffers[0].data->bytes().end()));
    }
}

TEST(GltfAssetLoader, RelativeFilesAreFoundBesideTheDocument) {
    orvalis::test::TempDir folder;
    folder.write("models/data/a b.bin", std::string("\x01\x02\x03\x04", 4));
    folder.write("shared.bin", std::string("\x05\x06\x07\x08", 4));
    folder.write("models/textures/t.png", std::string("\x89PNG\r\n\x1a\n....", 12));
    const std::string path = folder.write("models/model.gltf", R"({"asset":{"version":"2.0"},
        "buffers":[{"byteLength":4,"uri":"data/a%20b.bin"},{"byteLength":4,"uri":"../shared.bin"}],
        "images":[{"uri":"textures/t.png"},{"uri":"textures/t.png","mimeType":"image/x-custom"}]})");
    auto asset = AssetLoader::loadFile(Url::fileURL(path));
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_EQ(asset->buffers[0].data->bytes()[3], 4);
    EXPECT_EQ(asset->buffers[1].data->bytes()[0], 5);
    EXPECT_EQ(asset->images[0].mimeType, "image/png");  // typed from its bytes
    EXPECT_EQ(asset->images[1].mimeType, "image/x-custom");  // the document's own type stays
    EXPECT_EQ(imageBytes(*asset, 0)->size(), 12u);
}

// A resource larger than what the load's budget has left is refused before it is read: a
// sparse file of gigabytes costs the test nothing, and would cost a load as much memory.
TEST(GltfAssetLoader, ResourcesPastTheBudgetAreRefusedBeforeTheyAreRead) {
    constexpr std::uint64_t kBudget = 16u << 20;
    struct Case {
        const char* name;
        const char* document;
        const char* file;
        off_t fileSize;
        const char* what;
    };
    const Case cases[] = {
        {"image of 10 GB", R"({"asset":{"version":"2.0"},"images":[{"uri":"big.png"}]})", "big.png", off_t{10} << 30,
         "image 0"},
        {"buffer of 2 GB", R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":2147483648,"uri":"big.bin"}]})",
         "big.bin", off_t{2} << 30, "buffer 0"},
        {"buffer declared longer than the budget, file longer still",
         R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":33554432,"uri":"big.bin"}]})", "big.bin",
         off_t{1} << 30, "buffer 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orvalis::test::TempDir folder;
        const std::string big = folder.write(c.file, "");
        ASSERT_EQ(::truncate(big.c_str(), c.fileSize), 0);
        const std::string path = folder.write("model.gltf", c.document);
        LoadOptions options;
        options.limits.budget = std::make_shared<DecodeBudget>(kBudget);

        const std::uint64_t readBefore = orvalis::test::bytesReadByThisProcess();
        auto asset = AssetLoader::loadFile(Url::fileURL(path), options);
        const std::uint64_t read = orvalis::test::bytesReadByThisProcess() - readBefore;

        ASSERT_FALSE(asset);
        EXPECT_EQ(asset.error().domain, kGltfErrorDomain);
        EXPECT_EQ(asset.error().code, kBudgetExceeded);
        EXPECT_NE(asset.error().message.find(c.what), std::string::npos) << asset.error().message;
        EXPECT_LT(read, 1u << 20) << "the resource was read before it was refused";
    }

    // What fits is read and charged: the budget's use grows by the file's bytes.
    orvalis::test::TempDir folder;
    folder.write("small.bin", std::string(4096, '\x01'));
    const std::string path = folder.write(
        "model.gltf", R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4096,"uri":"small.bin"}]})");
    LoadOptions options;
    options.limits.budget = std::make_shared<DecodeBudget>(kBudget);
    auto asset = AssetLoader::loadFile(Url::fileURL(path), options);
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_GE(options.limits.budget->used(), 4096u);
}

// The object model holds no more than its load's budget was charged for it: a document of
// a quarter of a megabyte whose lists and names each take several bytes for every byte of text (a
// string, a pair, a vector per short member) is charged for them before they are made.
TEST(GltfAssetLoader, AnAssetHoldsNoMoreThanItsBudgetWasCharged) {
    constexpr std::size_t kLength = 256u << 10;
    // `unit` repeated (comma-separated) to about kLength bytes.
    const auto repeated = [](const std::string& unit) {
        std::string list = unit;
        while (list.size() < kLength) list += "," + unit;
        return list;
    };
    const std::string accessor = R"("accessors":[{"componentType":5126,"count":1,"type":"SCALAR"}],)";
    const std::string namedNode = R"({"name":"a node with a name too long to fit"})";
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"extension names", R"("extensionsUsed":[)" + repeated(R"("")") + "]"},
        {"attributes", accessor + R"("meshes":[{"primitives":[{"attributes":{)" + repeated(R"("A":0)") + "}}]}]"},
        {"morph targets",
         accessor + R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"targets":[)" + repeated("{}") + "]}]}]"},
        {"scene roots", R"("nodes":[{}],"scenes":[{"nodes":[)" + repeated("0") + "]}]"},
        {"accessor bounds",
         R"("accessors":[{"componentType":5126,"count":1,"type":"SCALAR","min":[)" + repeated("0") + "]}]"},
        {"names", R"("nodes":[)" + repeated(namedNode) + "]"},
        {"animation channels",
         accessor + R"("animations":[{"samplers":[{"input":0,"output":0}],"channels":[)" +
             repeated(R"({"sampler":0,"target":{"path":"scale"}})") + "]}]"},
        {"variant names", R"("extensions":{"KHR_materials_variants":{"variants":[)" + repeated(R"({"name":""})") + "]}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvalis::test::TempDir folder;
        const std::string path = folder.write("model.gltf", R"({"asset":{"version":"2.0"},)" + c.body + "}");
        LoadOptions options;
        options.limits.budget = std::make_shared<DecodeBudget>(std::uint64_t{1} << 30);
        const auto memory = orvalis::test::MemoryUse::start();
        if (!memory) GTEST_SKIP() << "memory use cannot be measured here";

        auto asset = AssetLoader::loadFile(Url::fileURL(path), options);

        ASSERT_TRUE(asset) << asset.error().message;
        // What the test's own calls allocate beside the asset: a few small blocks.
        constexpr std::int64_t kBeside = 64 << 10;
        EXPECT_LE(memory->heapGrowth(), static_cast<std::int64_t>(options.limits.budget->used()) + kBeside)
            << "charged " << options.limits.budget->used();
    }
}

TEST(GltfAssetLoader, EveryExtensionOfThePipelineMayBeRequired) {
    const char* supported[] = {
        "EXT_meshopt_compression", "EXT_mesh_gpu_instancing", "EXT_texture_webp", "KHR_emissive_strength",
        "KHR_materials_emissive_strength",
        "KHR_lights_punctual", "KHR_materials_anisotropy", "KHR_materials_clearcoat",
        "KHR_materials_diffuse_transmission", "KHR_materials_dispersion", "KHR_materials_ior",
        "KHR_materials_iridescence", "KHR_materials_sheen", "KHR_materials_specular",
        "KHR_materials_transmission", "KHR_materials_unlit", "KHR_materials_variants", "KHR_materials_volume",
        "KHR_mesh_quantization", "KHR_texture_transform", "KHR_materials_pbrSpecularGlossiness",
        "KHR_texture_basisu", "KHR_draco_mesh_compression"};
    std::string list;
    for (const char* name : supported) list += std::string(list.empty() ? "" : ",") + "\"" + name + "\"";
    auto asset = parseText(R"({"asset":{"version":"2.0"},"extensionsUsed":[)" + list +
                           R"(],"extensionsRequired":[)" + list + "]}");
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_EQ(asset->extensionsRequired.size(), std::size(supported));
    // Used but not required: unknown extensions are ignored.
    EXPECT_TRUE(parseText(R"({"asset":{"version":"2.0"},"extensionsUsed":["EXT_mesh_features"]})"));
}

TEST(GltfAssetLoader, EmissiveStrengthIsReadUnderEitherName) {
    const struct {
        const char* extensions;
        std::optional<float> strength;
    } cases[] = {
        {R"("KHR_materials_emissive_strength":{"emissiveStrength":5})", 5.f},
        {R"("KHR_emissive_strength":{"emissiveStrength":3})", 3.f},
        {R"("KHR_materials_emissive_strength":{})", 1.f},
        // Both: the registered name is the one read.
        {R"("KHR_emissive_strength":{"emissiveStrength":3},"KHR_materials_emissive_strength":{"emissiveStrength":6})", 6.f},
        {R"("KHR_materials_unlit":{})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extensions);
        auto asset = parseText(std::string(R"({"asset":{"version":"2.0"},"materials":[{"extensions":{)") +
                               c.extensions + "}}]}");
        ASSERT_TRUE(asset) << asset.error().message;
        EXPECT_EQ(asset->materials[0].emissiveStrength, c.strength);
    }
    EXPECT_FALSE(parseText(R"({"asset":{"version":"2.0"},"materials":[{"extensions":{
        "KHR_materials_emissive_strength":{"emissiveStrength":"bright"}}}]})"));
}

TEST(GltfAssetLoader, MaterialExtensionsAndTextureTransformsAreRead) {
    auto asset = parseText(R"({"asset":{"version":"2.0"},"images":[{"uri":"data:image/png;base64,iVBORw0KGgo="}],
        "textures":[{"source":0,"extensions":{"EXT_texture_webp":{"source":0},"KHR_texture_basisu":{"source":0}}}],
        "materials":[{"alphaMode":"MASK","alphaCutoff":0.25,
          "normalTexture":{"index":0,"scale":0.5,"extensions":{"KHR_texture_transform":{"offset":[0.5,0],"rotation":1.5,"scale":[2,2],"texCoord":1}}},
          "extensions":{"KHR_materials_emissive_strength":{"emissiveStrength":4},
            "KHR_materials_iridescence":{"iridescenceFactor":1,"iridescenceThicknessMaximum":500},
            "KHR_materials_anisotropy":{"anisotropyStrength":0.5,"anisotropyRotation":0.1,"anisotropyTexture":{"index":0}},
            "KHR_materials_dispersion":{"dispersion":0.2},
            "KHR_materials_diffuse_transmission":{"diffuseTransmissionFactor":0.3,"diffuseTransmissionColorFactor":[1,0,0]},
            "KHR_materials_unlit":{}}}]})");
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_EQ(asset->images[0].mimeType, "image/png");
    EXPECT_EQ(asset->textures[0].webpSource, 0u);
    EXPECT_EQ(asset->textures[0].basisuSource, 0u);
    const Material& m = asset->materials[0];
    EXPECT_EQ(m.alphaMode, AlphaMode::Mask);
    EXPECT_FLOAT_EQ(m.alphaCutoff, 0.25f);
    ASSERT_TRUE(m.normalTexture && m.normalTexture->transform);
    EXPECT_FLOAT_EQ(m.normalTexture->scale, 0.5f);
    EXPECT_FLOAT_EQ(m.normalTexture->transform->offset[0], 0.5f);
    EXPECT_FLOAT_EQ(m.normalTexture->transform->rotation, 1.5f);
    EXPECT_EQ(m.normalTexture->transform->texCoord, 1u);
    EXPECT_EQ(m.emissiveStrength, 4.f);
    ASSERT_TRUE(m.iridescence);
    EXPECT_FLOAT_EQ(m.iridescence->iridescenceThicknessMaximum, 500.f);
    EXPECT_FLOAT_EQ(m.iridescence->iridescenceThicknessMinimum, 100.f);
    ASSERT_TRUE(m.anisotropy && m.anisotropy->anisotropyTexture);
    EXPECT_EQ(m.dispersion, 0.2f);
    ASSERT_TRUE(m.diffuseTransmission);
    EXPECT_FLOAT_EQ(m.diffuseTransmission->diffuseTransmissionColorFactor[1], 0.f);
    EXPECT_TRUE(m.unlit);
    EXPECT_FALSE(m.clearcoat);
}

TEST(GltfAssetLoader, NodesKeepMatrixOrTransformAndVariantsTheirMappings) {
    auto asset = parseText(R"({"asset":{"version":"2.0"},
        "extensions":{"KHR_materials_variants":{"variants":[{"name":"red"},{"name":"blue"}]}},
        "materials":[{},{}],
        "meshes":[{"primitives":[{"attributes":{},"material":0,
           "extensions":{"KHR_materials_variants":{"mappings":[{"material":1,"variants":[0,1]}]}}}]}],
        "nodes":[{"matrix":[1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1]},{"translation":[1,2,3],"rotation":[0,0,1,0],"scale":[2,2,2],"mesh":0}]})");
    ASSERT_TRUE(asset) << asset.error().message;
    ASSERT_TRUE(asset->nodes[0].matrix);
    EXPECT_EQ((*asset->nodes[0].matrix)[12], 5.0);
    EXPECT_FALSE(asset->nodes[1].matrix);
    EXPECT_EQ(asset->nodes[1].translation[2], 3.0);
    EXPECT_EQ(asset->nodes[1].rotation[2], 1.0);
    EXPECT_EQ(asset->variants, (std::vector<std::string>{"red", "blue"}));
    ASSERT_EQ(asset->meshes[0].primitives[0].variantMappings.size(), 1u);
    EXPECT_EQ(asset->meshes[0].primitives[0].variantMappings[0].variants, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace orvalis::gltf
