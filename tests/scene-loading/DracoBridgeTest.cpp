// The Draco bridge: meshes encoded here with libdraco's encoder decode into primitives of
// the loader's model; every failure yields none; the bootstrap registers once.

#include <gtest/gtest.h>

#include <draco/compression/decode.h>
#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>
#include <draco/point_cloud/point_cloud_builder.h>

#include <algorithm>
#include <array>
#include <set>

#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/AssetLoader.h"
#include "platform/gltf/DracoDecoderRegistry.h"
#include "scene-loading/GLTFDracoBootstrap.h"
#include "scene-loading/internal/KSDracoDecompressor.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

using gltf::ComponentType;

// A quad of two triangles with POSITION (float), and one generic attribute of each data
// type of the component-type table; returns the encoded bytes and each attribute's id.
struct EncodedQuad {
    // bytes is the encoder's output. ids maps each attribute name to the builder's attribute id,
    // which the tests pass as the Draco attribute map.
    std::vector<std::uint8_t> bytes;
    std::map<std::string, int> ids;
};

// Six corners, three per face, because a triangle soup repeats shared corners: (0,0,0) and (1,1,0)
// appear in both triangles of the unit square.
const std::array<std::array<float, 3>, 6> kCorners = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}};

// Sequential encoding is used. A failed encode is reported through EXPECT, but the function still
// returns whatever the buffer holds.
std::vector<std::uint8_t> encode(const draco::Mesh& mesh) {
    draco::Encoder encoder;
    encoder.SetEncodingMethod(draco::MESH_SEQUENTIAL_ENCODING);
    draco::EncoderBuffer out;
    const draco::Status status = encoder.EncodeMeshToBuffer(mesh, &out);
    EXPECT_TRUE(status.ok()) << status.error_msg_string();
    return {out.data(), out.data() + out.size()};
}

// Fills the attribute on both faces. The value at face f, corner c, component k is f*3 + c + k;
// for example, face 1, corner 2, component 0 gets 5. Rows are four wide so the widest
// (four-component) attribute fits.
template <class T>
int addGeneric(draco::TriangleSoupMeshBuilder& builder, draco::DataType type, int components, bool normalized = false) {
    const int id = builder.AddAttribute(draco::GeometryAttribute::GENERIC, components, type, normalized);
    for (int f = 0; f < 2; ++f) {
        T v[3][4];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k) v[c][k] = static_cast<T>(f * 3 + c + k);
        builder.SetAttributeValuesForFace(id, draco::FaceIndex(f), v[0], v[1], v[2]);
    }
    return id;
}

// The generic attributes are added only for the default of two faces: one per Draco data type,
// with the component counts and normalized flags that the table in the first test expects.
EncodedQuad encodedQuad(int faces = 2) {
    draco::TriangleSoupMeshBuilder builder;
    builder.Start(faces);
    EncodedQuad quad;
    quad.ids["POSITION"] = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    for (int f = 0; f < faces; ++f)
        builder.SetAttributeValuesForFace(quad.ids["POSITION"], draco::FaceIndex(f), kCorners[f * 3].data(),
                                          kCorners[f * 3 + 1].data(), kCorners[f * 3 + 2].data());
    // The ids are stored under the same names the decoded attributes are looked up by.
    if (faces == 2) {
        quad.ids["_I8"] = addGeneric<std::int8_t>(builder, draco::DT_INT8, 1);
        quad.ids["_U8"] = addGeneric<std::uint8_t>(builder, draco::DT_UINT8, 4, true);
        quad.ids["_I16"] = addGeneric<std::int16_t>(builder, draco::DT_INT16, 2);
        quad.ids["_U16"] = addGeneric<std::uint16_t>(builder, draco::DT_UINT16, 2, true);
        quad.ids["_U32"] = addGeneric<std::uint32_t>(builder, draco::DT_UINT32, 1);
        quad.ids["_I32"] = addGeneric<std::int32_t>(builder, draco::DT_INT32, 1);
    }
    std::unique_ptr<draco::Mesh> mesh = builder.Finalize();
    EXPECT_TRUE(mesh);
    quad.bytes = encode(*mesh);
    return quad;
}

// A buffer holding `prefix` bytes of padding and then `bytes`, and a view on the latter.
struct Source {
    gltf::Buffer buffer;
    gltf::BufferView view;
    Source(const std::vector<std::uint8_t>& bytes, std::size_t prefix = 16) {
        std::vector<std::uint8_t> all(prefix + bytes.size(), 0xee);
        std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(prefix));
        buffer.byteLength = all.size();
        buffer.data = gltf::BufferData::fromVector(std::move(all));
        view.byteOffset = prefix;
        view.byteLength = bytes.size();
    }
};

// Returns a pointer into p.accessors. It stays valid only while that vector is neither moved nor
// resized.
const gltf::Accessor* accessorOf(const gltf::DecodedPrimitive& p, const std::string& name) {
    for (const gltf::Attribute& a : p.attributes)
        if (a.name == name) return &p.accessors[a.accessor];
    return nullptr;
}

// Reads the decoded primitive through the loader's readers by making it an asset.
gltf::Asset asAsset(gltf::DecodedPrimitive p) {
    gltf::Asset asset;
    asset.buffers = std::move(p.buffers);
    asset.bufferViews = std::move(p.bufferViews);
    asset.accessors = std::move(p.accessors);
    return asset;
}

TEST(DracoBridge, DecodesTrianglesAndMapsEveryComponentType) {
    const EncodedQuad quad = encodedQuad();
    Source source(quad.bytes);
    gltf::DracoAttributeMap map;
    // Every encoded id goes into the map, the left-out 32-bit signed one included.
    for (const auto& [name, id] : quad.ids) map.emplace_back(name, id);
    auto primitive = KSDracoDecompressor::decodePrimitive(&source.view, &source.buffer, map);
    ASSERT_TRUE(primitive);
    EXPECT_EQ(primitive->mode, gltf::PrimitiveMode::Triangles);

    // Expected component type, accessor shape and normalized flag per attribute; std::nullopt
    // marks the attribute the bridge drops.
    const struct {
        const char* name;
        std::optional<ComponentType> type;
        gltf::AccessorType accessorType;
        bool normalized;
    } table[] = {
        {"POSITION", ComponentType::Float, gltf::AccessorType::Vec3, false},
        {"_I8", ComponentType::Byte, gltf::AccessorType::Scalar, false},
        {"_U8", ComponentType::UnsignedByte, gltf::AccessorType::Vec4, true},
        {"_I16", ComponentType::Short, gltf::AccessorType::Vec2, false},
        {"_U16", ComponentType::UnsignedShort, gltf::AccessorType::Vec2, true},
        {"_U32", ComponentType::UnsignedInt, gltf::AccessorType::Scalar, false},
        {"_I32", std::nullopt, gltf::AccessorType::Scalar, false},  // 32-bit signed: left out
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const gltf::Accessor* accessor = accessorOf(*primitive, row.name);
        // A dropped attribute must have no accessor at all, not an empty one.
        if (!row.type) {
            EXPECT_EQ(accessor, nullptr);
            continue;
        }
        ASSERT_NE(accessor, nullptr);
        EXPECT_EQ(accessor->componentType, *row.type);
        EXPECT_EQ(accessor->type, row.accessorType);
        EXPECT_EQ(accessor->normalized, row.normalized);
    }
    // Attributes come in the map's order, minus the one left out.
    EXPECT_EQ(primitive->attributes.size(), map.size() - 1);

    // The triangles, read back through positions and indices, are the encoded ones.
    const gltf::Accessor* positions = accessorOf(*primitive, "POSITION");
    // The index is taken from the pointer before the primitive is moved into the asset below.
    // After the move the pointer would no longer point into live accessors.
    const std::size_t positionIndex = static_cast<std::size_t>(positions - primitive->accessors.data());
    const std::size_t indexIndex = *primitive->indices;
    const gltf::Asset asset = asAsset(std::move(*primitive));
    auto xyz = gltf::readFloats(asset, positionIndex);
    auto indices = gltf::readIndices(asset, indexIndex);
    ASSERT_TRUE(xyz && indices);
    // Indices come out as 32-bit unsigned.
    EXPECT_EQ(asset.accessors[indexIndex].componentType, ComponentType::UnsignedInt);
    // 6 indices = 2 faces x 3 corners.
    ASSERT_EQ(indices->size(), 6u);
    // Multisets compare the corners regardless of the order Draco puts them in, and they keep the
    // duplicated corners.
    std::multiset<std::array<float, 3>> decoded, expected(kCorners.begin(), kCorners.end());
    for (std::uint32_t i : *indices) {
        // Stops the test before an out-of-range index is used to read positions.
        ASSERT_LT(i * 3 + 2, xyz->size());
        decoded.insert({(*xyz)[i * 3], (*xyz)[i * 3 + 1], (*xyz)[i * 3 + 2]});
    }
    EXPECT_EQ(decoded, expected);
}

// NORMAL is given id 99, which the mesh lacks: it is skipped without failing the decode.
TEST(DracoBridge, UnknownIdsAreLeftOutAndAnEmptyMapGivesIndicesOnly) {
    const EncodedQuad quad = encodedQuad();
    Source source(quad.bytes);
    auto partial = KSDracoDecompressor::decodePrimitive(&source.view, &source.buffer,
                                                         {{"POSITION", quad.ids.at("POSITION")}, {"NORMAL", 99}});
    ASSERT_TRUE(partial);
    ASSERT_EQ(partial->attributes.size(), 1u);
    EXPECT_EQ(partial->attributes[0].name, "POSITION");

    // With no attributes asked for, the index accessor still comes back, with 6 entries.
    auto bare = KSDracoDecompressor::decodePrimitive(&source.view, &source.buffer, {});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->attributes.empty());
    ASSERT_TRUE(bare->indices);
    EXPECT_EQ(bare->accessors[*bare->indices].count, 6u);
}

// Each call below must give an empty result and must not throw or crash.
TEST(DracoBridge, EveryFailureYieldsNone) {
    const EncodedQuad quad = encodedQuad();
    const gltf::DracoAttributeMap map = {{"POSITION", quad.ids.at("POSITION")}};

    Source past(quad.bytes);
    // prefix + size + 1 is now one more than the buffer's byteLength.
    past.view.byteLength += 1;  // one byte past the end of the buffer
    EXPECT_FALSE(KSDracoDecompressor::decodePrimitive(&past.view, &past.buffer, map));

    Source ok(quad.bytes);
    EXPECT_FALSE(KSDracoDecompressor::decodePrimitive(nullptr, &ok.buffer, map));
    EXPECT_FALSE(KSDracoDecompressor::decodePrimitive(&ok.view, nullptr, map));
    // A buffer with an empty data vector, and then one whose data was never set: both must fail.
    gltf::Buffer empty;
    empty.data = gltf::BufferData::fromVector({});
    EXPECT_FALSE(KSDracoDecompressor::decodePrimitive(&ok.view, &empty, map));
    gltf::Buffer noData;
    EXPECT_FALSE(KSDracoDecompressor::decodePrimitive(&ok.view, &noData, map));

    std::vector<std::uint8_t> corrupt = quad.bytes;
    // The second half of the bytes becomes 0xff, so the header may still parse but the body
    // cannot.
    std::fill(corrupt.begin() + corrupt.size() / 2, corrupt.end(), 0xff);
    Source broken(corrupt);
    EXPECT_FALSE(KSDracoDecompressor::decodePrimitive(&broken.view, &broken.buffer, map));
    // Only the first 12 bytes are kept.
    Source truncated(std::vector<std::uint8_t>(quad.bytes.begin(), quad.bytes.begin() + 12));
    EXPECT_FALSE(KSDracoDecompressor::decodePrimitive(&truncated.view, &truncated.buffer, map));
}

// Three points encoded as a point cloud rather than a mesh. The bridge needs faces to build a
// triangle primitive, so it refuses.
TEST(DracoBridge, APointCloudIsRefused) {
    draco::PointCloudBuilder builder;
    builder.Start(3);
    const int id = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    for (int i = 0; i < 3; ++i) builder.SetAttributeValueForPoint(id, draco::PointIndex(i), kCorners[i].data());
    std::unique_ptr<draco::PointCloud> cloud = builder.Finalize(false);
    ASSERT_TRUE(cloud);
    draco::Encoder encoder;
    draco::EncoderBuffer out;
    ASSERT_TRUE(encoder.EncodePointCloudToBuffer(*cloud, &out).ok());
    Source source({out.data(), out.data() + out.size()});
    EXPECT_FALSE(KSDracoDecompressor::decodePrimitive(&source.view, &source.buffer, {{"POSITION", id}}));
}

TEST(DracoBridge, AMeshWithoutFacesIsRefused) {
    // A mesh without faces that libdraco itself decodes: its decoder refuses more points
    // than corners, so the mesh has no points either, but it keeps its POSITION attribute.
    draco::Mesh mesh;
    // No data buffer, 3 float components, not normalized, a 12-byte stride (3 x 4 bytes) and
    // offset 0. The attribute is added with identity mapping and zero values.
    draco::GeometryAttribute position;
    position.Init(draco::GeometryAttribute::POSITION, nullptr, 3, draco::DT_FLOAT32, false, 12, 0);
    const int id = mesh.AddAttribute(position, true, 0);
    draco::Encoder encoder;
    encoder.SetEncodingMethod(draco::MESH_SEQUENTIAL_ENCODING);
    draco::EncoderBuffer out;
    ASSERT_TRUE(encoder.EncodeMeshToBuffer(mesh, &out).ok());

    // The bytes get past the decoder: the refusal below is the bridge's own rule.
    draco::DecoderBuffer input;
    input.Init(out.data(), out.size());
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&input);
    ASSERT_TRUE(decoded.ok()) << decoded.status().error_msg_string();
    ASSERT_EQ(decoded.value()->num_faces(), 0u);
    ASSERT_EQ(decoded.value()->num_attributes(), 1);

    Source source({out.data(), out.data() + out.size()});
    // The map uses the unique id the mesh gave the attribute.
    EXPECT_FALSE(KSDracoDecompressor::decodePrimitive(&source.view, &source.buffer,
                                                      {{"POSITION", mesh.attribute(id)->unique_id()}}));
}

// The once-guard is process-wide: each scenario runs in a child process of its own.
TEST(DracoBridgeBootstrap, ANameSetBeforeTheFirstEnableStays) {
    // The threadsafe style runs the child from a fresh start of the test binary. The once-guard is
    // therefore untripped there, even if an earlier test in this process already enabled the
    // bootstrap.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 only when the preset name was kept and the class still got registered under its
    // own name.
    EXPECT_EXIT(
        {
            gltf::DracoDecoderRegistry::setDecoderClassName("SomeOtherDecoder");
            GLTFDracoBootstrap::enable();
            GLTFDracoBootstrap::enable();
            const bool kept = gltf::DracoDecoderRegistry::decoderClassName() == "SomeOtherDecoder";
            const bool registered = gltf::DracoDecoderRegistry::decoderClass("KSDracoDecompressor") != nullptr;
            std::exit(kept && registered ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Two enables with the name cleared between them: the second must not set the name again.
TEST(DracoBridgeBootstrap, OnlyTheFirstEnableDoesAnything) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GLTFDracoBootstrap::enable();
            const bool set = gltf::DracoDecoderRegistry::decoderClassName() == "KSDracoDecompressor";
            gltf::DracoDecoderRegistry::setDecoderClassName("");
            GLTFDracoBootstrap::enable();  // the once-guard: the cleared name is not set again
            const bool stillCleared = gltf::DracoDecoderRegistry::decoderClassName().empty();
            std::exit(set && stillCleared ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Through the loader: the Draco models of tests/data/models, and a document built here.
class DracoThroughTheLoader : public ::testing::Test {
protected:
    // The bootstrap registers the bridge with the loader. Being once-guarded, it does nothing on
    // the second and later SetUp calls.
    void SetUp() override { GLTFDracoBootstrap::enable(); }
};

// The expected counts per model; every primitive of both models is Draco-compressed.
TEST_F(DracoThroughTheLoader, SharedDracoModelsLoadWithTheirCountsAndBounds) {
    struct Model {
        const char* path;
        std::size_t nodes, meshes, primitives, materials, animations, images;
    } models[] = {{"BoxMetaDraco/BoxMetaDraco.gltf", 2, 1, 1, 1, 0, 2},
                  {"CesiumMilkTruck-draco/CesiumMilkTruck.gltf", 5, 2, 4, 4, 1, 1}};
    for (const Model& model : models) {
        SCOPED_TRACE(model.path);
        auto asset = gltf::AssetLoader::loadFile(Url::fileURL((test::modelsDir() / model.path).string()));
        ASSERT_TRUE(asset) << asset.error().message;
        std::size_t primitives = 0;
        for (const gltf::Mesh& mesh : asset->meshes) primitives += mesh.primitives.size();
        EXPECT_EQ(asset->nodes.size(), model.nodes);
        EXPECT_EQ(asset->meshes.size(), model.meshes);
        EXPECT_EQ(primitives, model.primitives);
        EXPECT_EQ(asset->materials.size(), model.materials);
        EXPECT_EQ(asset->animations.size(), model.animations);
        EXPECT_EQ(asset->images.size(), model.images);
        for (const gltf::Mesh& mesh : asset->meshes)
            for (const gltf::Primitive& p : mesh.primitives) {
                // Each primitive keeps its Draco extension record. Each attribute's accessor must
                // have gained a bufferView, which only the decode gives it.
                ASSERT_TRUE(p.draco);
                for (const gltf::Attribute& attribute : p.attributes)
                    EXPECT_TRUE(asset->accessors[attribute.accessor].bufferView) << attribute.name << " was not decoded";
            }
    }
}

// The same truck loaded compressed and uncompressed must agree in meshes, primitives, index counts
// and position bounds.
TEST_F(DracoThroughTheLoader, DecodedTruckMatchesTheUncompressedTruck) {
    auto load = [](const char* path) {
        return gltf::AssetLoader::loadFile(Url::fileURL((test::modelsDir() / path).string()));
    };
    auto original = load("CesiumMilkTruck/CesiumMilkTruck.gltf");
    auto compressed = load("CesiumMilkTruck-draco/CesiumMilkTruck.gltf");
    ASSERT_TRUE(original && compressed);
    ASSERT_EQ(original->meshes.size(), compressed->meshes.size());
    for (std::size_t m = 0; m < original->meshes.size(); ++m) {
        ASSERT_EQ(original->meshes[m].primitives.size(), compressed->meshes[m].primitives.size());
        for (std::size_t p = 0; p < original->meshes[m].primitives.size(); ++p) {
            SCOPED_TRACE("mesh " + std::to_string(m) + " primitive " + std::to_string(p));
            const gltf::Primitive& a = original->meshes[m].primitives[p];
            const gltf::Primitive& b = compressed->meshes[m].primitives[p];
            ASSERT_TRUE(a.indices && b.indices);
            // Draco keeps every face, though it may reorder them and their points.
            EXPECT_EQ(original->accessors[*a.indices].count, compressed->accessors[*b.indices].count);
            // The accessor index of POSITION, or size_t(-1) when there is none.
            auto position = [](const gltf::Primitive& primitive) {
                for (const gltf::Attribute& attribute : primitive.attributes)
                    if (attribute.name == "POSITION") return attribute.accessor;
                return std::size_t(-1);
            };
            // The bounds are the uncompressed accessor's declared min and max.
            const gltf::Accessor& bounds = original->accessors[position(a)];
            auto values = gltf::readFloats(*compressed, position(b));
            ASSERT_TRUE(values) << values.error().message;
            ASSERT_EQ(bounds.min.size(), 3u);
            // Starting at plus and minus infinity lets the first value of each component set both
            // ends.
            std::array<float, 3> lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
            for (std::size_t i = 0; i < values->size(); ++i)
                lo[i % 3] = std::min(lo[i % 3], (*values)[i]), hi[i % 3] = std::max(hi[i % 3], (*values)[i]);
            // The slack is 1% of the extent plus 1e-4: an extent of 2.0 allows 0.0201 either way.
            for (int c = 0; c < 3; ++c) {
                const double slack = 0.01 * (bounds.max[c] - bounds.min[c]) + 1e-4;  // quantization
                EXPECT_NEAR(lo[c], bounds.min[c], slack) << "component " << c;
                EXPECT_NEAR(hi[c], bounds.max[c], slack) << "component " << c;
            }
        }
    }
}

}  // namespace
}  // namespace orvalis
