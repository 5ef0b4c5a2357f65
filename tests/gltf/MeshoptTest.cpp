// EXT_meshopt_compression: streams encoded here with meshoptimizer's own encoders decode
// back to their values through every mode and filter; bad streams fail clearly.

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cmath>

#include "GltfTestHelpers.h"
#include "platform/gltf/AccessorReader.h"

namespace orvalis::gltf {
namespace {

using test::dataUri;
using test::parseText;

// Builds a document whose compressed streams share buffer 0 and decode into views of the
// fallback buffer 1, which has no uri.
class MeshoptDocument {
public:
    // Adds a compressed view; returns its index.
    std::size_t addView(const std::vector<std::uint8_t>& compressed, std::size_t count, std::size_t stride,
                        const char* mode, const char* filter = "NONE") {
        // The stream's start in buffer 0 is recorded before appending, and the padding keeps each
        // following stream 4-byte aligned: after a 13-byte stream the next starts at 16.
        std::size_t offset = source_.size();
        source_.insert(source_.end(), compressed.begin(), compressed.end());
        while (source_.size() % 4) source_.push_back(0);
        // views_ is JSON text, so a comma goes between entries but not before the first.
        if (!views_.empty()) views_ += ",";
        // The outer view addresses the decoded bytes in buffer 1 at the running fallback offset,
        // count × stride long; byteStride is written only for ATTRIBUTES with a stride that is a
        // multiple of 4, so index views and a stride such as 6 carry none. The extension points at
        // the compressed bytes and repeats stride and count for the codec.
        views_ += R"({"buffer":1,"byteOffset":)" + std::to_string(fallbackSize_) + R"(,"byteLength":)" +
                  std::to_string(count * stride) + (std::string(mode) == "ATTRIBUTES" && stride % 4 == 0 ? R"(,"byteStride":)" + std::to_string(stride) : "") +
                  R"(,"extensions":{"EXT_meshopt_compression":{"buffer":0,"byteOffset":)" + std::to_string(offset) +
                  R"(,"byteLength":)" + std::to_string(compressed.size()) + R"(,"byteStride":)" + std::to_string(stride) +
                  R"(,"count":)" + std::to_string(count) + R"(,"mode":")" + mode + R"(","filter":")" + filter + R"("}}})";
        // Each decoded region is rounded up to 4 bytes: six 2-byte indices take 12, while three
        // would take 6 and reserve 8.
        fallbackSize_ += (count * stride + 3) / 4 * 4;
        // Indices are handed out in call order, matching the bufferView numbers the accessors
        // refer to.
        return viewCount_++;
    }

    // Call after every addView: buffer lengths and the data URI are taken from the state at this
    // moment. Listing the extension as required means a loader without it must refuse the
    // document.
    std::string json(const std::string& accessors, const std::string& meshes = "[]") const {
        return R"({"asset":{"version":"2.0"},"extensionsUsed":["EXT_meshopt_compression"],
                   "extensionsRequired":["EXT_meshopt_compression"],
                   "buffers":[{"byteLength":)" + std::to_string(source_.size()) + R"(,"uri":")" + dataUri(source_) +
               R"("},{"byteLength":)" + std::to_string(fallbackSize_) +
               R"(,"extensions":{"EXT_meshopt_compression":{"fallback":true}}}],
                   "bufferViews":[)" + views_ + R"(],"accessors":)" + accessors + R"(,"meshes":)" + meshes + "}";
    }

private:
    std::vector<std::uint8_t> source_;
    std::string views_;
    // byteLength declared for buffer 1, the sum of the rounded decoded sizes.
    std::size_t fallbackSize_ = 0;
    std::size_t viewCount_ = 0;
};

// The output starts at the encoder's worst-case bound and is shrunk to the size the encoder
// reports writing.
std::vector<std::uint8_t> encodeVertices(const void* data, std::size_t count, std::size_t stride) {
    std::vector<std::uint8_t> out(meshopt_encodeVertexBufferBound(count, stride));
    out.resize(meshopt_encodeVertexBuffer(out.data(), out.size(), data, count, stride));
    return out;
}

// Triangle-list codec for TRIANGLES views; the vertex count enters the size bound.
std::vector<std::uint8_t> encodeTriangles(const std::vector<unsigned>& indices, std::size_t vertices) {
    std::vector<std::uint8_t> out(meshopt_encodeIndexBufferBound(indices.size(), vertices));
    out.resize(meshopt_encodeIndexBuffer(out.data(), out.size(), indices.data(), indices.size()));
    return out;
}

std::vector<std::uint8_t> encodeSequence(const std::vector<unsigned>& indices, std::size_t vertices) {
    std::vector<std::uint8_t> out(meshopt_encodeIndexSequenceBound(indices.size(), vertices));
    out.resize(meshopt_encodeIndexSequence(out.data(), out.size(), indices.data(), indices.size()));
    return out;
}

// Four corners of a unit square in the z = 0 plane, three floats per vertex.
const std::vector<float> kPositions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

TEST(GltfMeshopt, EveryModeAndFilterDecodesToTheEncodedValues) {
    MeshoptDocument doc;
    doc.addView(encodeVertices(kPositions.data(), 4, 12), 4, 12, "ATTRIBUTES");

    // Four unit normals padded to four floats each; 0.6² + 0.8² = 1, so all have length 1.
    const std::vector<float> normals = {0, 0, 1, 0, 0.6f, 0.8f, 0, 0, -1, 0, 0, 0, 0, -0.6f, 0.8f, 0};
    std::vector<std::int8_t> octahedral(16);
    // Octahedral encoding packs each normal into four signed bytes at 8 bits, read back as
    // normalized BYTE (5120) VEC4.
    meshopt_encodeFilterOct(octahedral.data(), 4, 4, 8, normals.data());
    doc.addView(encodeVertices(octahedral.data(), 4, 4), 4, 4, "ATTRIBUTES", "OCTAHEDRAL");

    const float h = std::sqrt(0.5f);
    // h = √0.5 ≈ 0.707, so each quaternion has unit length: the identity and quarter turns about
    // x, y and z.
    const std::vector<float> rotations = {0, 0, 0, 1, h, 0, 0, h, 0, h, 0, h, 0, 0, h, h};
    std::vector<std::int16_t> quaternions(16);
    // Each quaternion becomes four int16 values at 12 bits, hence the 8-byte stride.
    meshopt_encodeFilterQuat(quaternions.data(), 4, 8, 12, rotations.data());
    doc.addView(encodeVertices(quaternions.data(), 4, 8), 4, 8, "ATTRIBUTES", "QUATERNION");

    const std::vector<float> scalars = {0.5f, 1000.25f, -3.75f, 1e-3f};
    std::vector<std::uint32_t> exponential(4);
    meshopt_encodeFilterExp(exponential.data(), 4, 4, 23, scalars.data());
    doc.addView(encodeVertices(exponential.data(), 4, 4), 4, 4, "ATTRIBUTES", "EXPONENTIAL");

    const std::vector<unsigned> triangles = {0, 1, 2, 2, 3, 0};
    // Six 16-bit indices (stride 2) for accessor 4, type 5123; the sequence below uses 32-bit
    // indices for type 5125.
    doc.addView(encodeTriangles(triangles, 4), 6, 2, "TRIANGLES");
    const std::vector<unsigned> sequence = {3, 1, 0, 2};
    doc.addView(encodeSequence(sequence, 4), 4, 4, "INDICES");

    auto asset = parseText(doc.json(R"([
        {"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"},
        {"bufferView":1,"componentType":5120,"normalized":true,"count":4,"type":"VEC4"},
        {"bufferView":2,"componentType":5122,"normalized":true,"count":4,"type":"VEC4"},
        {"bufferView":3,"componentType":5126,"count":4,"type":"SCALAR"},
        {"bufferView":4,"componentType":5123,"count":6,"type":"SCALAR"},
        {"bufferView":5,"componentType":5125,"count":4,"type":"SCALAR"}])",
                                    R"([{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":4}]}])"));
    ASSERT_TRUE(asset) << asset.error().message;
    // The fallback buffer has no bytes; the views were pointed at the decoded data.
    EXPECT_FALSE(asset->buffers[1].data);
    EXPECT_TRUE(asset->buffers[1].isMeshoptFallback);

    // The floats must come back bit for bit, since no filter is applied to the positions.
    EXPECT_EQ(*readFloats(*asset, 0), kPositions);
    auto n = *readFloats(*asset, 1);
    // Only x, y and z are checked, within 0.02 to cover 8-bit quantization.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(n[i * 4 + c], normals[i * 4 + c], 0.02) << "normal " << i;
    auto q = *readFloats(*asset, 2);
    for (int i = 0; i < 4; ++i) {
        float dot = 0;
        for (int c = 0; c < 4; ++c) dot += q[i * 4 + c] * rotations[i * 4 + c];
        EXPECT_NEAR(std::fabs(dot), 1.f, 1e-3) << "rotation " << i;  // q and -q are one rotation
    }
    auto s = *readFloats(*asset, 3);
    // The tolerance is relative to each value: 1000.25 may differ by about 0.01, and 0.001 by
    // 1e-8.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s[i], scalars[i], std::fabs(scalars[i]) * 1e-5) << "scalar " << i;
    // The index codec may rotate a triangle's corners; winding and triangle order stay.
    auto decoded = *readIndices(*asset, 4);
    ASSERT_EQ(decoded.size(), 6u);
    // Each decoded triangle must equal one of the three rotations of its source corners: r = 1
    // accepts (1, 2, 0) for source (0, 1, 2), but (0, 2, 1) matches none.
    for (std::size_t t = 0; t < 6; t += 3) {
        bool same = false;
        for (std::size_t r = 0; r < 3; ++r)
            same = same || (decoded[t] == triangles[t + r] && decoded[t + 1] == triangles[t + (r + 1) % 3] &&
                            decoded[t + 2] == triangles[t + (r + 2) % 3]);
        EXPECT_TRUE(same) << "triangle " << t / 3;
    }
    EXPECT_EQ(*readIndices(*asset, 5), (std::vector<std::uint32_t>{3, 1, 0, 2}));
}

TEST(GltfMeshopt, DecodedIndicesOutsideTheVerticesAreRefused) {
    MeshoptDocument doc;
    doc.addView(encodeVertices(kPositions.data(), 4, 12), 4, 12, "ATTRIBUTES");
    // Index 9 is valid for the 10-vertex bound, so decoding succeeds and the refusal must come
    // from the mesh check against the 4 positions.
    doc.addView(encodeTriangles({0, 1, 9}, 10), 3, 4, "TRIANGLES");
    auto asset = parseText(doc.json(R"([
        {"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"},
        {"bufferView":1,"componentType":5125,"count":3,"type":"SCALAR"}])",
                                    R"([{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}])"));
    ASSERT_FALSE(asset);
    EXPECT_EQ(asset.error().message, "mesh 0 primitive 0: index 9 is out of range of 4 vertices");
}

// Each case is a single view with no accessors, so the error comes from decoding the view itself;
// the codes -1 and -2 are passed on from the codec.
TEST(GltfMeshopt, MalformedStreamsFailWithTheCodecsError) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        std::size_t count, stride;
        const char* mode;
        const char* filter;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"garbage vertex stream", std::vector<std::uint8_t>(40, 0x5a), 4, 12, "ATTRIBUTES", "NONE",
         "buffer view 0: the meshopt data is malformed (meshopt error -1)"},
        {"truncated index stream", {0xe1, 0x00}, 3, 4, "TRIANGLES", "NONE",
         "buffer view 0: the meshopt data is malformed (meshopt error -2)"},
        {"stride the codec cannot take", std::vector<std::uint8_t>(16, 0), 4, 6, "ATTRIBUTES", "NONE",
         "buffer view 0: the meshopt byte stride must be a multiple of 4 up to 256"},
        {"quaternion filter on a 4-byte stride", std::vector<std::uint8_t>(16, 0), 4, 4, "ATTRIBUTES", "QUATERNION",
         "buffer view 0: the quaternion filter needs a stride of 8"},
        {"triangle count not a multiple of 3", std::vector<std::uint8_t>(16, 0), 4, 4, "TRIANGLES", "NONE",
         "buffer view 0: the meshopt triangle count is not a multiple of 3"},
        {"count that 40 bytes cannot hold", std::vector<std::uint8_t>(40, 0), 100000000, 16, "ATTRIBUTES", "NONE",
         "buffer view 0: 100000000 elements of 16 bytes cannot come from 40 compressed bytes"},
    };
    // A fresh document per case keeps each stream at buffer view 0, which every message names. The
    // 100000000-element case declares a 1600000000-byte fallback, which the expected message
    // refuses by its ratio to 40 compressed bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MeshoptDocument doc;
        doc.addView(c.bytes, c.count, c.stride, c.mode, c.filter);
        auto asset = parseText(doc.json("[]"));
        ASSERT_FALSE(asset);
        EXPECT_EQ(asset.error().message, c.message);
    }
}

}  // namespace
}  // namespace orvalis::gltf
