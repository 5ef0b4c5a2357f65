// Malformed documents: each gets a clear error naming what is wrong, and none crashes,
// hangs or reads past a buffer.

#include <gtest/gtest.h>

#include "GltfTestHelpers.h"
#include "platform/gltf/AccessorReader.h"
#include "support/TestSupport.h"

namespace orvalis::gltf {
namespace {

using test::dataUri;
using test::parseText;

// Twelve zero bytes are exactly one float VEC3 element (3 × 4 bytes), so a case can fit one
// element and overflow with a second: count 2 needs 24 bytes, and byteOffset 4 plus 12 needs 16.
std::string twelveBytes() { return dataUri(std::vector<std::uint8_t>(12, 0)); }

// A document with one 12-byte buffer, one view over it and the given further members.
std::string withBuffer(const std::string& members) {
    // The declared byteLength of 12 matches the decoded data and the one view spans all of it, so
    // any error comes from the added members; an empty string adds nothing and leaves no stray
    // comma.
    return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":")" + twelveBytes() +
           R"("}],"bufferViews":[{"buffer":0,"byteLength":12}])" + (members.empty() ? "" : "," + members) + "}";
}

// Three float VEC3 positions (36 bytes) and indices [0, 1, i] as unsigned bytes.
std::string triangleWithIndex(int index) {
    // Zero bytes put all three vertices at the origin, which is enough because only the index
    // range is under test.
    std::vector<std::uint8_t> bytes(36, 0);
    // The fourth byte pads the buffer to 40 and lies outside the 3-byte index view; the cast keeps
    // only the low byte, so indices from 0 to 255 pass through unchanged.
    bytes.insert(bytes.end(), {0, 1, static_cast<std::uint8_t>(index), 0});
    // 5126 is float and 5121 unsigned byte; with three vertices, index 2 is the largest that loads
    // and 5 is refused.
    return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":40,"uri":")" + dataUri(bytes) +
           R"("}],"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":3}],
           "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
                        {"bufferView":1,"componentType":5121,"count":3,"type":"SCALAR"}],
           "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})";
}

// One malformed document: the label tags failures through SCOPED_TRACE, and a message that ends in
// a space is checked only as a prefix of the error.
struct Case {
    const char* label;
    std::string document;
    std::string message;
};

// Some counts are chosen to overflow: 4611686018427387904 is 2^62, and 2^62 VEC4 floats of 16
// bytes each need 2^66 bytes, which wraps to 0 in 64 bits, yet the expected error is still the
// plain past-the-end one. A MAT4 accessor without a view reads no buffer, so its trillion-element
// count must be refused on its own. The 5000 nested brackets must come back as an ordinary JSON
// error.
std::vector<Case> cases() {
    // The asset member without braces, so "{" + v + "," starts a document whose header is valid.
    // In the view cases, offset 8 plus length 8 reaches 16 of 12 bytes, and a stride of 4 is below
    // the 12 bytes of a VEC3 float; in the sparse case the first four bytes hold index 7 as a
    // little-endian unsigned int, against a count of 2.
    const std::string v = R"("asset":{"version":"2.0"})";
    return {
        {"not JSON", "{\"asset\": ", "The document is not valid JSON: "},
        {"top level is a list", "[1, 2]", "The document's top level is not a JSON object."},
        {"binary glTF", "glTF\x02\x00\x00\x00", "Binary glTF (.glb) files are not supported."},
        {"no asset", "{}", "the document has no \"asset\" object"},
        {"asset without version", R"({"asset":{}})", "asset: \"version\" is missing"},
        {"version 1", R"({"asset":{"version":"1.0"}})", "glTF version 1.0 is not supported."},
        {"unsupported required extension", "{" + v + R"(,"extensionsRequired":["EXT_lights_image_based"]})",
         "The glTF extension \u201cEXT_lights_image_based\u201d is required but not supported."},
        {"list that is not an array", "{" + v + R"(,"accessors":{}})", "\"accessors\" must be an array"},
        {"member that is not an object", "{" + v + R"(,"nodes":[{}, 3]})", "node 1: must be an object"},
        {"accessor without count", withBuffer(R"("accessors":[{"componentType":5126,"type":"VEC3"}])"),
         "accessor 0: \"count\" is missing"},
        {"unknown component type",
         withBuffer(R"("accessors":[{"componentType":1234,"count":1,"type":"VEC3"}])"),
         "accessor 0: unknown \"componentType\" 1234"},
        {"unknown accessor type", withBuffer(R"("accessors":[{"componentType":5126,"count":1,"type":"VEC5"}])"),
         "accessor 0: unknown \"type\" VEC5"},
        {"missing buffer view",
         withBuffer(R"("accessors":[{"bufferView":5,"componentType":5126,"count":1,"type":"VEC3"}])"),
         "accessor 0: refers to buffer view 5, which does not exist"},
        {"negative offset",
         withBuffer(R"("accessors":[{"bufferView":0,"byteOffset":-4,"componentType":5126,"count":1,"type":"VEC3"}])"),
         "accessor 0: \"byteOffset\" must be a non-negative integer"},
        {"accessor past the end of its view",
         withBuffer(R"("accessors":[{"bufferView":0,"componentType":5126,"count":2,"type":"VEC3"}])"),
         "accessor 0 reads past the end of buffer view 0"},
        {"accessor offset past the end of its view",
         withBuffer(R"("accessors":[{"bufferView":0,"byteOffset":4,"componentType":5126,"count":1,"type":"VEC3"}])"),
         "accessor 0 reads past the end of buffer view 0"},
        {"count that overflows with the stride",
         withBuffer(R"("accessors":[{"bufferView":0,"componentType":5126,"count":4611686018427387904,"type":"VEC4"}])"),
         "accessor 0 reads past the end of buffer view 0"},
        {"zeros accessor with an absurd count",
         "{" + v + R"(,"accessors":[{"componentType":5126,"count":1000000000000,"type":"MAT4"}]})",
         "accessor 0 has no buffer view and a count of 1000000000000 that no data supports"},
        {"view past the end of its buffer",
         R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":")" + twelveBytes() +
             R"("}],"bufferViews":[{"buffer":0,"byteOffset":8,"byteLength":8}]})",
         "buffer view 0 reaches past the end of buffer 0"},
        {"stride not a multiple of 4",
         R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":")" + twelveBytes() +
             R"("}],"bufferViews":[{"buffer":0,"byteLength":12,"byteStride":3}]})",
         "buffer view 0: \"byteStride\" must be a multiple of 4 from 4 to 252"},
        {"stride smaller than an element",
         R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":")" + twelveBytes() +
             R"("}],"bufferViews":[{"buffer":0,"byteLength":12,"byteStride":4}],
             "accessors":[{"bufferView":0,"componentType":5126,"count":1,"type":"VEC3"}]})",
         "accessor 0: the byte stride of buffer view 0 is smaller than one element"},
        {"buffer shorter than declared",
         "{" + v + R"(,"buffers":[{"byteLength":100,"uri":")" + twelveBytes() + R"("}]})",
         "buffer 0 holds 12 bytes but declares 100"},
        {"malformed Base64",
         "{" + v + R"(,"buffers":[{"byteLength":3,"uri":"data:application/octet-stream;base64,AB$D"}]})",
         "buffer 0: the data: URI holds malformed Base64"},
        {"data URI without a comma", "{" + v + R"(,"buffers":[{"byteLength":3,"uri":"data:abc"}]})",
         "buffer 0: the data: URI has no \",\""},
        {"remote uri", "{" + v + R"(,"buffers":[{"byteLength":3,"uri":"https://example.com/a.bin"}]})",
         "buffer 0: only relative paths and data: URIs are supported: https://example.com/a.bin"},
        {"absolute path", "{" + v + R"(,"images":[{"uri":"/etc/passwd"}]})",
         "image 0: only relative paths and data: URIs are supported: /etc/passwd"},
        {"view on a buffer without data",
         "{" + v + R"(,"buffers":[{"byteLength":12}],"bufferViews":[{"buffer":0,"byteLength":12}]})",
         "buffer view 0 refers to buffer 0, which holds no data"},
        {"sparse index out of range",
         R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":")" +
             dataUri({7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
             R"("}],"bufferViews":[{"buffer":0,"byteLength":4},{"buffer":0,"byteOffset":4,"byteLength":8}],
             "accessors":[{"componentType":5126,"count":2,"type":"SCALAR",
               "sparse":{"count":1,"indices":{"bufferView":0,"componentType":5125},"values":{"bufferView":1}}}]})",
         "accessor 0: sparse index 7 is out of range"},
        {"sparse count above the count",
         withBuffer(R"("accessors":[{"componentType":5126,"count":1,"type":"SCALAR",
               "sparse":{"count":2,"indices":{"bufferView":0,"componentType":5125},"values":{"bufferView":0}}}])"),
         "accessor 0: the sparse count exceeds the accessor's count"},
        {"index out of range", triangleWithIndex(5), "mesh 0 primitive 0: index 5 is out of range of 3 vertices"},
        {"primitive without attributes", "{" + v + R"(,"meshes":[{"primitives":[{}]}]})",
         "mesh 0 primitive 0: \"attributes\" is missing"},
        {"unknown primitive mode", "{" + v + R"(,"meshes":[{"primitives":[{"attributes":{},"mode":9}]}]})",
         "mesh 0 primitive 0: unknown \"mode\" 9"},
        {"node that is its own child", "{" + v + R"(,"nodes":[{"children":[0]}]})", "node 0 is its own child"},
        {"node with two parents", "{" + v + R"(,"nodes":[{"children":[2]},{"children":[2]},{}]})",
         "node 2 is a child of more than one node"},
        {"cycle of nodes", "{" + v + R"(,"nodes":[{},{"children":[2]},{"children":[1]}]})",
         "node 1 is part of a cycle of nodes"},
        {"missing child", "{" + v + R"(,"nodes":[{"children":[4]}]})",
         "node 0: refers to node 4, which does not exist"},
        {"missing default scene", "{" + v + R"(,"scene":2})", "refers to scene 2, which does not exist"},
        {"missing image", "{" + v + R"(,"textures":[{"source":3}]})", "texture 0: refers to image 3, which does not exist"},
        {"missing texture", "{" + v + R"(,"materials":[{"normalTexture":{"index":0}}]})",
         "material 0 normalTexture: refers to texture 0, which does not exist"},
        {"wrong field type", "{" + v + R"(,"materials":[{"doubleSided":"yes"}]})",
         "material 0: \"doubleSided\" must be true or false"},
        {"unknown camera type", "{" + v + R"(,"cameras":[{"type":"fisheye"}]})", "camera 0: unknown \"type\" fisheye"},
        {"light without type", "{" + v + R"(,"extensions":{"KHR_lights_punctual":{"lights":[{}]}}})",
         "light 0: \"type\" is missing"},
        {"animation key times that are not floats",
         withBuffer(R"("accessors":[{"bufferView":0,"componentType":5125,"count":3,"type":"SCALAR"}],
               "nodes":[{}],
               "animations":[{"samplers":[{"input":0,"output":0}],"channels":[{"sampler":0,"target":{"node":0,"path":"scale"}}]}])"),
         "animation 0 sampler 0: the key times are not float scalars"},
        {"channel with a missing sampler",
         "{" + v + R"(,"animations":[{"samplers":[],"channels":[{"sampler":0,"target":{"path":"scale"}}]}]})",
         "animation 0 channel 0: refers to sampler 0, which does not exist"},
        {"deeply nested JSON", std::string(5000, '[') + std::string(5000, ']'), "The document is not valid JSON: "},
    };
}

// Every case must fail in the glTF error domain, not with some lower-level error, and with the
// expected message.
TEST(GltfMalformedDocuments, EachFailsWithAMessageNamingTheFault) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        auto asset = parseText(c.document);
        // ASSERT_FALSE returns from the whole test, so a case that loads stops the loop and the
        // later cases are not run.
        ASSERT_FALSE(asset) << "loaded";
        EXPECT_EQ(asset.error().domain, kGltfErrorDomain);
        // rfind with position 0 searches only at the start, so it returns 0 exactly when the
        // message begins with the prefix and npos otherwise.
        if (c.message.back() == ' ')  // a prefix: the rest comes from the JSON parser
            EXPECT_EQ(asset.error().message.rfind(c.message, 0), 0u) << asset.error().message;
        else
            EXPECT_EQ(asset.error().message, c.message);
    }
}

// If a builder produced a broken document, every case built on it would pass for the wrong reason;
// these two loads catch that.
TEST(GltfMalformedDocuments, TheSameDocumentsLoadOnceRepaired) {
    // The fixtures are wrong only where they claim to be.
    EXPECT_TRUE(parseText(triangleWithIndex(2))) << parseText(triangleWithIndex(2)).error().message;
    // One element of 12 bytes fills the 12-byte view exactly, the boundary just below the count-2
    // case that is refused.
    auto ok = parseText(withBuffer(R"("accessors":[{"bufferView":0,"componentType":5126,"count":1,"type":"VEC3"}])"));
    // The streamed message is evaluated only when the check fails, so error() is never called on a
    // successful result.
    EXPECT_TRUE(ok) << ok.error().message;
}

// An external buffer uri is resolved next to the document, and a missing file must surface as the
// file-system error rather than a glTF one.
TEST(GltfMalformedDocuments, MissingExternalFileGivesTheFileSystemError) {
    orvalis::test::TempDir folder;
    const std::string path = folder.write("model.gltf", R"({"asset":{"version":"2.0"},
        "buffers":[{"byteLength":4,"uri":"missing.bin"}]})");
    // Loading from a file URL gives the loader a folder, which parseText lacks, so a relative uri
    // can be tried at all.
    auto asset = AssetLoader::loadFile(Url::fileURL(path));
    ASSERT_FALSE(asset);
    // The whole error is compared, so the path must be the folder joined to the uri with one
    // slash, and the errno must be ENOENT.
    EXPECT_EQ(asset.error(), fileSystemError(ENOENT, folder.str() + "/missing.bin", "opened"));
}

}  // namespace
}  // namespace orvalis::gltf
