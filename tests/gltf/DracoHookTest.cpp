// The Draco decoder hook: the loader asks the registered decoder class for each compressed
// primitive, takes the attributes and indices it returns and keeps the document's own
// accessors for the rest.

#include <gtest/gtest.h>

#include "GltfTestHelpers.h"
#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/DracoDecoderRegistry.h"

namespace orvalis::gltf {
namespace {

using test::append;
using test::dataUri;
using test::parseText;

struct SeenCall {
    std::size_t viewOffset = 0, viewLength = 0;
    DracoAttributeMap attributes;
    int calls = 0;
};
SeenCall seen;

// Decodes nothing: returns a fixed triangle with POSITION only, like a decoder that found
// no data for the other names.
std::unique_ptr<DecodedPrimitive> fixedTriangle(const BufferView* view, const Buffer* buffer,
                                                const DracoAttributeMap& attributes) {
    ++seen.calls;
    seen.viewOffset = view->byteOffset;
    seen.viewLength = view->byteLength;
    seen.attributes = attributes;
    if (!buffer || !buffer->data) return nullptr;
    std::vector<std::uint8_t> bytes;
    append<float>(bytes, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    append<std::uint32_t>(bytes, {2, 1, 0});
    auto primitive = std::make_unique<DecodedPrimitive>();
    primitive->buffers.push_back({});
    primitive->buffers[0].data = BufferData::fromVector(std::move(bytes));
    primitive->buffers[0].byteLength = 48;
    primitive->bufferViews.push_back({});
    primitive->bufferViews[0].byteLength = 48;
    Accessor positions;
    positions.bufferView = 0;
    positions.count = 3;
    positions.type = AccessorType::Vec3;
    Accessor indices;
    indices.bufferView = 0;
    indices.byteOffset = 36;
    indices.count = 3;
    indices.componentType = ComponentType::UnsignedInt;
    primitive->accessors = {positions, indices};
    primitive->attributes = {{"POSITION", 0}};
    primitive->indices = 1;
    return primitive;
}

std::unique_ptr<DecodedPrimitive> failing(const BufferView*, const Buffer*, const DracoAttributeMap&) {
    return nullptr;
}

// Keeps the process-wide registration as it was.
class GltfDracoHook : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = DracoDecoderRegistry::decoderClassName();
        DracoDecoderRegistry::registerDecoderClass("TestFixedTriangle", &fixedTriangle);
        DracoDecoderRegistry::registerDecoderClass("TestFailing", &failing);
        seen = {};
    }
    void TearDown() override { DracoDecoderRegistry::setDecoderClassName(saved_); }
    std::string saved_;
};

// A primitive with POSITION (no data in the document), NORMAL (three normals in the
// document) and a compressed view at offset 4 of the buffer.
std::string dracoDocument(bool required) {
    std::vector<std::uint8_t> bytes(4, 0xcc);
    append<std::uint8_t>(bytes, {0xd1, 0xd2, 0xd3, 0xd4});  // "compressed" bytes, 4..8
    append<float>(bytes, {0, 0, 1, 0, 0, 1, 0, 0, 1});     // normals, 8..44
    const std::string ext = required ? R"(,"extensionsRequired":["KHR_draco_mesh_compression"])" : "";
    return R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_draco_mesh_compression"])" + ext +
           R"(,"buffers":[{"byteLength":44,"uri":")" + dataUri(bytes) + R"("}],
        "bufferViews":[{"buffer":0,"byteOffset":4,"byteLength":4},{"buffer":0,"byteOffset":8,"byteLength":36}],
        "accessors":[{"componentType":5126,"count":3,"type":"VEC3"},
                     {"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},
                     {"componentType":5123,"count":3,"type":"SCALAR"}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":2,
           "extensions":{"KHR_draco_mesh_compression":{"bufferView":0,"attributes":{"POSITION":0,"NORMAL":1}}}}]}],
        "nodes":[{"mesh":0}]})";
}

TEST_F(GltfDracoHook, ReturnedAttributesAndIndicesReplaceTheDocumentsOthersStay) {
    DracoDecoderRegistry::setDecoderClassName("TestFixedTriangle");
    auto asset = parseText(dracoDocument(true));
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.viewOffset, 4u);
    EXPECT_EQ(seen.viewLength, 4u);
    EXPECT_EQ(seen.attributes, (DracoAttributeMap{{"POSITION", 0}, {"NORMAL", 1}}));

    const Primitive& p = asset->meshes[0].primitives[0];
    ASSERT_EQ(p.attributes.size(), 2u);
    EXPECT_EQ(p.attributes[0].name, "POSITION");
    EXPECT_NE(p.attributes[0].accessor, 0u);  // the decoder's
    EXPECT_EQ(*readFloats(*asset, p.attributes[0].accessor), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(p.attributes[1].name, "NORMAL");
    EXPECT_EQ(p.attributes[1].accessor, 1u);  // the document's own
    ASSERT_TRUE(p.indices);
    EXPECT_EQ(*readIndices(*asset, *p.indices), (std::vector<std::uint32_t>{2, 1, 0}));
    ASSERT_TRUE(p.draco);
    EXPECT_EQ(p.draco->bufferView, 0u);
}

TEST_F(GltfDracoHook, RequiredCompressionWithoutADecoderFails) {
    DracoDecoderRegistry::setDecoderClassName("");
    auto none = parseText(dracoDocument(true));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "mesh 0 primitive 0 is Draco-compressed, but no Draco decoder is registered");

    DracoDecoderRegistry::setDecoderClassName("NoSuchClass");
    EXPECT_FALSE(parseText(dracoDocument(true)));

    DracoDecoderRegistry::setDecoderClassName("TestFailing");
    auto failed = parseText(dracoDocument(true));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "mesh 0 primitive 0: the Draco-compressed data could not be decoded");
}

TEST_F(GltfDracoHook, OptionalCompressionFallsBackToTheDocumentsAccessors) {
    DracoDecoderRegistry::setDecoderClassName("TestFailing");
    auto asset = parseText(dracoDocument(false));
    ASSERT_TRUE(asset) << asset.error().message;
    const Primitive& p = asset->meshes[0].primitives[0];
    EXPECT_EQ(p.attributes[0].accessor, 0u);
    EXPECT_EQ(p.indices, 2u);
}

TEST_F(GltfDracoHook, TheRegistryKeepsClassesByName) {
    EXPECT_EQ(DracoDecoderRegistry::decoderClass("TestFixedTriangle"), &fixedTriangle);
    EXPECT_EQ(DracoDecoderRegistry::decoderClass("NoSuchClass"), nullptr);
    DracoDecoderRegistry::setDecoderClassName("TestFailing");
    EXPECT_EQ(DracoDecoderRegistry::decoderClassName(), "TestFailing");
}

}  // namespace
}  // namespace orvalis::gltf

namespace orvalis::gltf {
namespace {

// Primitives that name one compressed view share one decoding (each asking for the ids it
// names); a mesh that no node shows is never decoded, whatever its stream holds.
TEST_F(GltfDracoHook, AViewIsDecodedOnceAndOnlyForShownMeshes) {
    DracoDecoderRegistry::setDecoderClassName("TestFixedTriangle");
    std::vector<std::uint8_t> bytes(4, 0xcc);
    const std::string primitive =
        R"({"attributes":{"POSITION":0},"extensions":{"KHR_draco_mesh_compression":{"bufferView":0,"attributes":{"POSITION":0}}}})";
    std::string many;
    for (int i = 0; i < 50; ++i) many += (i ? "," : "") + primitive;
    const auto document = [&](const std::string& nodes) {
        return R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_draco_mesh_compression"],
            "extensionsRequired":["KHR_draco_mesh_compression"],
            "buffers":[{"byteLength":4,"uri":")" + dataUri(bytes) + R"("}],"bufferViews":[{"buffer":0,"byteLength":4}],
            "accessors":[{"componentType":5126,"count":3,"type":"VEC3"}],
            "meshes":[{"primitives":[)" + many + R"(]},{"primitives":[)" + primitive + R"(]}],)" + nodes + "}";
    };
    struct Case {
        const char* name;
        std::string nodes;
        int decodings;
    };
    const Case cases[] = {
        {"50 primitives of a shown mesh, one unshown mesh", R"("nodes":[{"mesh":0}])", 1},
        {"both meshes shown, one view", R"("nodes":[{"mesh":0},{"mesh":1}])", 1},
        {"no node shows a mesh", R"("nodes":[{}])", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = {};
        auto asset = parseText(document(c.nodes));
        ASSERT_TRUE(asset) << asset.error().message;
        EXPECT_EQ(seen.calls, c.decodings);
        if (c.decodings == 0) continue;
        // Every primitive of the shown mesh reads the one decoded triangle.
        const std::size_t decoded = asset->meshes[0].primitives[0].attributes[0].accessor;
        EXPECT_NE(decoded, 0u);
        for (const Primitive& p : asset->meshes[0].primitives) EXPECT_EQ(p.attributes[0].accessor, decoded);
    }
}

}  // namespace
}  // namespace orvalis::gltf
