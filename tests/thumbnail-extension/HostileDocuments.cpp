#include "HostileDocuments.h"

#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>
#include <meshoptimizer.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/foundation/Base64.h"
#include "platform/foundation/PngCodec.h"
#include "platform/foundation/RasterImage.h"
#include "support/Ktx2Writer.h"

namespace orvalis::hostile {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string dataUri(const std::vector<std::uint8_t>& bytes, const char* type = "application/octet-stream") {
    return std::string("data:") + type + ";base64," + base64Encode(bytes);
}

// A triangle in the xy plane: three float positions, then three texture coordinates.
std::vector<std::uint8_t> triangleBytes() {
    const float values[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    std::vector<std::uint8_t> bytes(sizeof values);
    std::memcpy(bytes.data(), values, sizeof values);
    return bytes;
}

// The triangle's buffer, views and accessors (accessor 0: positions, 1: texture
// coordinates) followed by `accessors` and `views` of the document's own.
std::string triangleData(const std::string& moreBuffers = "", const std::string& moreViews = "",
                         const std::string& moreAccessors = "") {
    return R"("buffers":[{"uri":")" + dataUri(triangleBytes()) + R"(","byteLength":60})" + moreBuffers +
           R"(],"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24})" + moreViews +
           R"(],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
           R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"})" +
           moreAccessors + "]";
}

std::string gltf(const std::string& body) { return R"({"asset":{"version":"2.0"},)" + body + "}"; }

Files one(const std::string& text) { return {{"model.gltf", bytesOf(text)}}; }

// A node that shows mesh 0, in the default scene.
const char* kShowMesh0 = R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}])";

// One meshopt stream of `count` x 16 bytes of zeros (64 MiB from about 1 MiB: 64:1 is what
// the codec makes of zeros, within its limit) decoded by 100 views: 6.4 GiB from one stream.
Files meshoptViews(std::size_t count) {
    constexpr std::size_t kStride = 16;
    const std::size_t kCount = count;
    const std::vector<std::uint8_t> zeros(kStride * kCount, 0);
    std::vector<std::uint8_t> compressed(meshopt_encodeVertexBufferBound(kCount, kStride));
    compressed.resize(meshopt_encodeVertexBuffer(compressed.data(), compressed.size(), zeros.data(), kCount, kStride));
    const std::string decoded = std::to_string(kStride * kCount);
    const std::string buffers = R"(,{"uri":")" + dataUri(compressed) + R"(","byteLength":)" +
                                std::to_string(compressed.size()) + R"(},{"byteLength":)" + decoded +
                                R"(,"extensions":{"EXT_meshopt_compression":{"fallback":true}}})";
    std::string views;
    for (int i = 0; i < 100; ++i)
        views += R"(,{"buffer":2,"byteLength":)" + decoded + R"(,"byteStride":16,"extensions":{"EXT_meshopt_compression":)" +
                 R"({"buffer":1,"byteLength":)" + std::to_string(compressed.size()) + R"(,"byteStride":16,"count":)" +
                 std::to_string(kCount) + R"(,"mode":"ATTRIBUTES"}}})";
    return one(gltf(R"("extensionsUsed":["EXT_meshopt_compression"],"extensionsRequired":["EXT_meshopt_compression"],)" +
                    triangleData(buffers, views) + R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)" +
                    kShowMesh0));
}

// 100 accessors without a buffer view (zeros to be made), 16 MiB each, each the positions
// of a primitive of its own: 1.6 GB from a few kB.
Files zeroFilledAccessors() {
    std::string accessors, primitives;
    for (int i = 0; i < 100; ++i) {
        accessors += R"(,{"componentType":5126,"count":1398101,"type":"VEC3"})";
        primitives += std::string(i ? "," : "") + R"({"attributes":{"POSITION":)" + std::to_string(i + 2) + "}}";
    }
    return one(gltf(triangleData("", "", accessors) + R"(,"meshes":[{"primitives":[)" + primitives + "]}]," + kShowMesh0));
}

// 250 morph targets, each a million zero positions.
Files morphTargets() {
    std::string accessors = R"(,{"componentType":5126,"count":1000000,"type":"VEC3"})", targets;
    for (int i = 0; i < 250; ++i) {
        accessors += R"(,{"componentType":5126,"count":1000000,"type":"VEC3"})";
        targets += std::string(i ? "," : "") + R"({"POSITION":)" + std::to_string(i + 3) + "}";
    }
    return one(gltf(triangleData("", "", accessors) + R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":2},"targets":[)" +
                    targets + "]}]}]," + kShowMesh0));
}

// `count` primitives, all the same triangle.
Files manyPrimitives(int count) {
    std::string primitives;
    primitives.reserve(static_cast<std::size_t>(count) * 32);
    for (int i = 0; i < count; ++i) primitives += std::string(i ? "," : "") + R"({"attributes":{"POSITION":0}})";
    return one(gltf(triangleData() + R"(,"meshes":[{"primitives":[)" + primitives + "]}]," + kShowMesh0));
}

// A document of `bytes` bytes that is mostly one list of numbers.
Files documentOfNumbers(std::size_t bytes) {
    std::string text = R"({"asset":{"version":"2.0"},)" + triangleData() +
                       R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)" + kShowMesh0 + R"(,"extras":[0)";
    text.reserve(bytes + 8);
    while (text.size() + 2 < bytes) text += ",0";
    text += "]}";
    return one(text);
}

// Four images of the same bytes, each the base colour of a primitive of its own; `texture`
// is a texture's object that names its image as "%".
Files fourImages(const std::vector<std::uint8_t>& image, const char* mimeType, const std::string& texture,
                 const std::string& extension = "") {
    std::string images, textures, materials, primitives;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i), sep = i ? "," : "";
        images += sep + R"({"uri":")" + dataUri(image, mimeType) + R"("})";
        std::string named = texture;
        named.replace(named.find('%'), 1, n);
        textures += sep + named;
        materials += sep + R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":)" + n + "}}}";
        primitives += sep + R"({"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":)" + n + "}";
    }
    const std::string extensions =
        extension.empty() ? "" : R"("extensionsUsed":[")" + extension + R"("],"extensionsRequired":[")" + extension + R"("],)";
    return one(gltf(extensions + triangleData() + R"(,"images":[)" + images + R"(],"textures":[)" + textures +
                    R"(],"materials":[)" + materials + R"(],"meshes":[{"primitives":[)" + primitives + "]}]," +
                    kShowMesh0));
}

// `side` x `side` pixels of one colour.
RasterImage solidPicture(int side) {
    RasterImage picture = RasterImage::unfilled(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side));
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        picture.pixels[i] = 200, picture.pixels[i + 1] = 80, picture.pixels[i + 2] = 40, picture.pixels[i + 3] = 255;
    return picture;
}

// Four lossless WebP images of `side` x `side` pixels of one colour (a few kB each).
Files largeWebpImages(int side) {
    const RasterImage pixels = solidPicture(side);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.method = 0;
    config.quality = 0;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = side;
    picture.height = side;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    WebPPictureImportRGBA(&picture, pixels.pixels.data(), side * 4);
    WebPEncode(&config, &picture);
    const std::vector<std::uint8_t> webp(writer.mem, writer.mem + writer.size);
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return fourImages(webp, "image/webp", R"({"extensions":{"EXT_texture_webp":{"source":%}}})", "EXT_texture_webp");
}

// Four PNG images of `side` x `side` pixels of one colour.
Files largePngImages(int side) {
    const auto png = encodePng(solidPicture(side));
    return fourImages(png ? *png : std::vector<std::uint8_t>{}, "image/png", R"({"source":%})");
}

// Four KTX2 images of `side` x `side` pixels of one colour.
Files largeKtx2Images(int side) {
    return fourImages(test::solidColorKtx2(static_cast<std::uint32_t>(side), {200, 80, 40, 255}), "image/ktx2",
                      R"({"extensions":{"KHR_texture_basisu":{"source":%}}})", "KHR_texture_basisu");
}

// A Draco stream of a few dozen bytes whose header declares 2^30 faces (valence
// edgebreaker, bitstream 2.2): a decoder that believed it would size its tables at >10 GB.
std::vector<std::uint8_t> dracoBomb() {
    std::vector<std::uint8_t> s = {'D', 'R', 'A', 'C', 'O', 2, 2, 1 /*mesh*/, 1 /*edgebreaker*/, 0, 0, 2 /*valence*/};
    auto varint = [&](std::uint32_t v) {
        do {
            std::uint8_t byte = v & 0x7f;
            v >>= 7;
            s.push_back(static_cast<std::uint8_t>(byte | (v ? 0x80 : 0)));
        } while (v);
    };
    varint(1u << 29);  // vertices
    varint(1u << 30);  // faces
    s.push_back(0);    // attribute data
    varint(1u << 30);  // symbols
    varint(0);         // split symbols
    s.resize(83, 0);
    return s;
}

// A triangle encoded with libdraco (POSITION has unique id 0).
std::vector<std::uint8_t> dracoTriangle() {
    draco::TriangleSoupMeshBuilder builder;
    builder.Start(1);
    const int position = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    const float corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    builder.SetAttributeValuesForFace(position, draco::FaceIndex(0), corners[0], corners[1], corners[2]);
    auto mesh = builder.Finalize();
    draco::Encoder encoder;
    encoder.SetEncodingMethod(draco::MESH_SEQUENTIAL_ENCODING);
    draco::EncoderBuffer out;
    if (!mesh || !encoder.EncodeMeshToBuffer(*mesh, &out).ok()) return {};
    return {out.data(), out.data() + out.size()};
}

// `primitives` primitives of mesh `mesh` whose positions come from the Draco stream in
// view 2 (accessor 2: the document's placeholder without data).
std::string dracoPrimitives(int primitives) {
    std::string out;
    for (int i = 0; i < primitives; ++i)
        out += std::string(i ? "," : "") +
               R"({"attributes":{"POSITION":2},"extensions":{"KHR_draco_mesh_compression":{"bufferView":2,"attributes":{"POSITION":0}}}})";
    return out;
}

Files dracoDocument(const std::vector<std::uint8_t>& stream, const std::string& meshes, const std::string& nodes) {
    const std::string buffer = R"(,{"uri":")" + dataUri(stream) + R"(","byteLength":)" + std::to_string(stream.size()) + "}";
    const std::string view = R"(,{"buffer":1,"byteLength":)" + std::to_string(stream.size()) + "}";
    const std::string accessor = R"(,{"componentType":5126,"count":3,"type":"VEC3"})";
    return one(gltf(R"("extensionsUsed":["KHR_draco_mesh_compression"],"extensionsRequired":["KHR_draco_mesh_compression"],)" +
                    triangleData(buffer, view, accessor) + R"(,"meshes":[)" + meshes + "]," + nodes));
}

// One instanced triangle placed `count` times in one place by a translation accessor of zeros.
Files zeroFilledInstances(int count) {
    return one(gltf(R"("extensionsUsed":["EXT_mesh_gpu_instancing"],)" +
                    triangleData("", "", R"(,{"componentType":5126,"count":)" + std::to_string(count) + R"(,"type":"VEC3"})") +
                    R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                    R"("nodes":[{"mesh":0,"extensions":{"EXT_mesh_gpu_instancing":{"attributes":{"TRANSLATION":2}}}}],)"
                    R"("scenes":[{"nodes":[0]}])"));
}

// A chain of `depth` nodes, each the only child of the one before; the mesh on the last
// one, or on every one (each node a small step aside, so that the triangles do not all
// pile up and still cover a few pixels each).
Files nodeChain(int depth, bool meshOnEveryNode) {
    std::string nodes;
    nodes.reserve(static_cast<std::size_t>(depth) * 24);
    for (int i = 0; i < depth; ++i) {
        nodes += i ? "," : "";
        nodes += "{";
        nodes += meshOnEveryNode ? R"("mesh":0,"translation":[0.002,0.001,0])" : i == depth - 1 ? R"("mesh":0)" : "";
        if (i + 1 < depth) nodes += std::string(meshOnEveryNode ? "," : "") + R"("children":[)" + std::to_string(i + 1) + "]";
        nodes += "}";
    }
    return one(gltf(triangleData() + R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[)" + nodes +
                    R"(],"scenes":[{"nodes":[0]}])"));
}

Files blendMaterial(double alpha) {
    return one(gltf(triangleData() + R"(,"materials":[{"alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,)" +
                    std::to_string(alpha) + R"(]}}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0}]}],)" +
                    kShowMesh0));
}

}  // namespace

std::vector<Document> hostileDocuments(bool large) {
    const std::size_t numbers = large ? std::size_t{200} << 20 : std::size_t{8} << 20;
    const std::size_t meshoptCount = large ? std::size_t{4} << 20 : std::size_t{256} << 10;
    const int primitives = large ? 1000000 : 100000;
    const int imageSide = large ? 8192 : 4096;
    // Smaller in the tests: the thumbnailer decodes a PNG whole before it shrinks it, and
    // inflates every level of a KTX2 file, four images at a time.
    const int ktx2Side = large ? 8192 : 2048;
    const int pngSide = large ? 8192 : 1024;
    // As many as 16 MiB of zeros allow (the loader's limit of an accessor without data).
    const int instances = large ? 1398101 : 100000;
    std::vector<Document> documents = {
        {"one meshopt stream decoded by 100 views", Outcome::Icon, "meshopt data", [=] { return meshoptViews(meshoptCount); }},
        {"100 accessors of 16 MiB without data", Outcome::Icon, "read as numbers", zeroFilledAccessors},
        {"250 morph targets of a million positions", Outcome::Icon, "read as numbers", morphTargets},
        {std::to_string(primitives) + " primitives", Outcome::Icon, "", [=] { return manyPrimitives(primitives); }},
        {"a document of numbers", Outcome::Icon, "parsing the", [=] { return documentOfNumbers(numbers); }},
        {"four " + std::to_string(imageSide) + " x " + std::to_string(imageSide) + " WebP images", Outcome::Picture, "",
         [=] { return largeWebpImages(imageSide); }},
        {"four " + std::to_string(ktx2Side) + " x " + std::to_string(ktx2Side) + " KTX2 images", Outcome::Picture, "",
         [=] { return largeKtx2Images(ktx2Side); }},
        {"four " + std::to_string(pngSide) + " x " + std::to_string(pngSide) + " PNG images", Outcome::Picture, "",
         [=] { return largePngImages(pngSide); }},
        {"a Draco stream declaring 2^30 faces", Outcome::Icon, "could not be decoded",
         [] { return dracoDocument(dracoBomb(), "{\"primitives\":[" + dracoPrimitives(1) + "]}", kShowMesh0); }},
        {"a Draco bomb in a mesh no node shows", Outcome::Picture, "",
         [] {
             return dracoDocument(dracoBomb(),
                                  R"({"primitives":[{"attributes":{"POSITION":0}}]},{"primitives":[)" + dracoPrimitives(1) + "]}",
                                  kShowMesh0);
         }},
        {"one Draco view named by 1000 primitives", Outcome::Picture, "",
         [] { return dracoDocument(dracoTriangle(), "{\"primitives\":[" + dracoPrimitives(1000) + "]}", kShowMesh0); }},
        {std::to_string(instances) + " instances from an accessor of zeros", Outcome::Icon, "",
         [=] { return zeroFilledInstances(instances); }},
        {"a chain of 12000 nodes", Outcome::Picture, "", [] { return nodeChain(12000, false); }},
        {"a chain of 12000 nodes, each with the mesh", Outcome::Picture, "", [] { return nodeChain(12000, true); }},
        {"a blended material of alpha 0.003", Outcome::Icon, "", [] { return blendMaterial(0.003); }},
    };
    return documents;
}

}  // namespace orvalis::hostile
