// Typed accessor reads against known values: normalized integers, byte strides, matrix
// column padding and sparse substitution.

#include <gtest/gtest.h>

#include "GltfTestHelpers.h"
#include "platform/gltf/AccessorReader.h"

namespace orvalis::gltf {
namespace {

using test::append;
using test::dataUri;
using test::parseText;

// One buffer of `bytes`, one view per {offset, length, stride} and the given accessors.
Asset load(const std::vector<std::uint8_t>& bytes, const std::string& views, const std::string& accessors) {
    // Embeds the bytes as a data: URI, so the document parses without touching any file; the
    // buffer's byteLength is the real byte count, and the views and accessors are spliced in as
    // raw JSON arrays.
    const std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bytes.size()) +
                             R"(,"uri":")" + dataUri(bytes) + R"("}],"bufferViews":)" + views +
                             R"(,"accessors":)" + accessors + "}";
    auto asset = parseText(json);
    // On a parse failure the test is marked failed and an empty Asset is returned, so the caller's
    // checks still run against it instead of dereferencing an error.
    EXPECT_TRUE(asset) << asset.error().message;
    return asset ? std::move(*asset) : Asset{};
}

// Compares the flattened floats (count times components per element) one by one, after checking
// their number, so a reader that returns too few or too many values fails on the size.
void expectFloats(const Asset& asset, std::size_t accessor, const std::vector<float>& expected) {
    auto values = readFloats(asset, accessor);
    ASSERT_TRUE(values) << values.error().message;
    ASSERT_EQ(values->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ((*values)[i], expected[i]) << "value " << i;
}

TEST(GltfAccessorReader, NormalizedIntegersMapToUnitRanges) {
    std::vector<std::uint8_t> bytes;
    // -128 and -127 both give -1: signed normalization divides by 127, and -128 / 127 is clamped
    // to -1.
    append<std::int8_t>(bytes, {-128, -127, 0, 127});        // 0..4
    // Accessor 1 reads only the first three bytes, so the trailing 0 is never read; 51 / 255 gives
    // 0.2.
    append<std::uint8_t>(bytes, {0, 255, 51, 0});            // 4..8
    append<std::int16_t>(bytes, {-32768, 32767, -5, 0});     // 8..16
    append<std::uint16_t>(bytes, {65535, 0});                // 16..20
    // glTF component types: 5120 byte, 5121 unsigned byte, 5122 short, 5123 unsigned short, 5125
    // unsigned int, 5126 float.
    const Asset asset = load(bytes, R"([{"buffer":0,"byteLength":20}])", R"([
        {"bufferView":0,"componentType":5120,"normalized":true,"count":4,"type":"SCALAR"},
        {"bufferView":0,"byteOffset":4,"componentType":5121,"normalized":true,"count":3,"type":"SCALAR"},
        {"bufferView":0,"byteOffset":8,"componentType":5122,"normalized":true,"count":2,"type":"SCALAR"},
        {"bufferView":0,"byteOffset":12,"componentType":5122,"count":1,"type":"SCALAR"},
        {"bufferView":0,"byteOffset":16,"componentType":5123,"normalized":true,"count":2,"type":"SCALAR"}])");
    expectFloats(asset, 0, {-1.f, -1.f, 0.f, 1.f});
    expectFloats(asset, 1, {0.f, 1.f, 0.2f});
    expectFloats(asset, 2, {-1.f, 1.f});
    expectFloats(asset, 3, {-5.f});  // not normalized: the number itself
    expectFloats(asset, 4, {1.f, 0.f});
}

TEST(GltfAccessorReader, InterleavedViewsHonourTheByteStride) {
    // Two vertices of {float x, y, z; uint16 u, v normalized} with a stride of 16 bytes.
    std::vector<std::uint8_t> bytes;
    // Each vertex is 12 bytes of floats plus 4 bytes of uint16, which is where the stride of 16
    // and accessor 1's byteOffset of 12 come from.
    append<float>(bytes, {1.f, 2.f, 3.f});
    append<std::uint16_t>(bytes, {0, 65535});
    append<float>(bytes, {4.f, 5.f, 6.f});
    append<std::uint16_t>(bytes, {65535, 0});
    const Asset asset = load(bytes, R"([{"buffer":0,"byteLength":32,"byteStride":16}])", R"([
        {"bufferView":0,"componentType":5126,"count":2,"type":"VEC3"},
        {"bufferView":0,"byteOffset":12,"componentType":5123,"normalized":true,"count":2,"type":"VEC2"}])");
    expectFloats(asset, 0, {1.f, 2.f, 3.f, 4.f, 5.f, 6.f});
    expectFloats(asset, 1, {0.f, 1.f, 1.f, 0.f});
}

TEST(GltfAccessorReader, SmallMatrixColumnsArePaddedToFourBytes) {
    // A MAT2 of bytes has 2-byte columns, and each column starts on a 4-byte boundary, so the 0xee
    // filler bytes must be skipped; the result is column-major 1, 2, 3, 4.
    std::vector<std::uint8_t> bytes = {1, 2, 0xee, 0xee, 3, 4, 0xee, 0xee};
    const Asset asset = load(bytes, R"([{"buffer":0,"byteLength":8}])",
                             R"([{"bufferView":0,"componentType":5121,"count":1,"type":"MAT2"}])");
    expectFloats(asset, 0, {1.f, 2.f, 3.f, 4.f});
}

// Both accessors take the sparse indices 1 and 3 and the values 10 and 20; accessor 0 overlays
// them on its base view.
TEST(GltfAccessorReader, SparseValuesReplaceTheBaseOrZeros) {
    std::vector<std::uint8_t> bytes;
    append<float>(bytes, {1.f, 2.f, 3.f, 4.f});  // base, 0..16
    append<std::uint16_t>(bytes, {1, 3});        // sparse indices, 16..20
    append<float>(bytes, {10.f, 20.f});          // sparse values, 20..28
    const Asset asset = load(bytes,
                             R"([{"buffer":0,"byteLength":16},{"buffer":0,"byteOffset":16,"byteLength":4},
                                 {"buffer":0,"byteOffset":20,"byteLength":8}])",
                             R"([
        {"bufferView":0,"componentType":5126,"count":4,"type":"SCALAR",
         "sparse":{"count":2,"indices":{"bufferView":1,"componentType":5123},"values":{"bufferView":2}}},
        {"componentType":5126,"count":5,"type":"SCALAR",
         "sparse":{"count":2,"indices":{"bufferView":1,"componentType":5123},"values":{"bufferView":2}}}])");
    expectFloats(asset, 0, {1.f, 10.f, 3.f, 20.f});
    expectFloats(asset, 1, {0.f, 10.f, 0.f, 20.f, 0.f});
}

TEST(GltfAccessorReader, IndicesOfEveryUnsignedSizeAndNothingElse) {
    std::vector<std::uint8_t> bytes;
    append<std::uint8_t>(bytes, {0, 1, 2, 0});
    append<std::uint16_t>(bytes, {2, 1, 0, 0});
    // The uint32 values fill bytes 12 to 24, and accessor 3 reads those same bytes as floats to
    // show that the type, and not the data, is rejected.
    append<std::uint32_t>(bytes, {7, 8, 9});
    const Asset asset = load(bytes, R"([{"buffer":0,"byteLength":24}])", R"([
        {"bufferView":0,"componentType":5121,"count":3,"type":"SCALAR"},
        {"bufferView":0,"byteOffset":4,"componentType":5123,"count":3,"type":"SCALAR"},
        {"bufferView":0,"byteOffset":12,"componentType":5125,"count":3,"type":"SCALAR"},
        {"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"SCALAR"}])");
    EXPECT_EQ(*readIndices(asset, 0), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(*readIndices(asset, 1), (std::vector<std::uint32_t>{2, 1, 0}));
    EXPECT_EQ(*readIndices(asset, 2), (std::vector<std::uint32_t>{7, 8, 9}));
    auto floats = readIndices(asset, 3);
    ASSERT_FALSE(floats);
    // The message is compared exactly, so changing its wording breaks this test.
    EXPECT_EQ(floats.error().message, "accessor 3 is not a scalar of unsigned integers");
}

TEST(GltfAccessorReader, AHandMadeAssetIsCheckedBeforeItIsRead) {
    // Readers do not trust an asset that did not come from the loader.
    Asset asset;
    asset.buffers.push_back({});
    asset.buffers[0].data = BufferData::fromVector(std::vector<std::uint8_t>(8, 0));
    asset.bufferViews.push_back({});
    asset.bufferViews[0].byteLength = 8;
    Accessor accessor;
    accessor.bufferView = 0;
    accessor.count = 3;
    accessor.type = AccessorType::Scalar;
    asset.accessors.push_back(accessor);
    auto values = readFloats(asset, 0);
    ASSERT_FALSE(values);
    EXPECT_EQ(values.error().message, "accessor 0 reads past the end of buffer view 0");
    // Accessor 1 does not exist, and reading it fails instead of reading anything.
    EXPECT_FALSE(readFloats(asset, 1));
}

}  // namespace
}  // namespace orvalis::gltf
