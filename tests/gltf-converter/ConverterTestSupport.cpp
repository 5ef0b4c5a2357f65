/*
 * Builds inputs and checks for the converter tests: base64 data URIs, a gradient pattern and
 * xorshift noise as RasterImages, and their PNG, JPEG and WebP encodings. It also parses documents
 * and loads files from the shared models directory. The encoders and parseDocument record failures
 * with non-fatal gtest expectations, so a bad fixture marks the calling test failed while the
 * helper still returns. countScene and findNode read a converted scenegraph::Scene starting from
 * its root node.
 */
#include "ConverterTestSupport.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <cstring>

#include "platform/foundation/Base64.h"
#include "platform/foundation/PngCodec.h"
#include "platform/foundation/Url.h"
#include "platform/gltf/AssetLoader.h"
#include "scene-loading/GLTFDracoBootstrap.h"
#include "support/TestSupport.h"

namespace orvalis::gltf::test {

std::string dataUri(const std::string& mime, std::span<const std::uint8_t> bytes) {
    // Base64 output contains no quotes or backslashes, so the URI can be spliced into a JSON
    // string as is.
    return "data:" + mime + ";base64," + base64Encode(bytes);
}

std::string floatBufferUri(const std::vector<float>& values) {
    // Four bytes per float: the nine floats of a triangle give 36 bytes, the byteLength the
    // documents declare.
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());  // x86-64 and arm64 are little-endian
    return dataUri("application/octet-stream", bytes);
}

RasterImage patternImage(std::uint32_t width, std::uint32_t height) {
    RasterImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // Example: pixel (2,3) is (90, 140, 200, 253). Values wrap modulo 256 through the
            // uint8 cast, so red starts over from x = 7 (7×40+10 = 290 → 34).
            p[0] = static_cast<std::uint8_t>(x * 40 + 10);
            p[1] = static_cast<std::uint8_t>(y * 40 + 20);
            p[2] = 200;
            p[3] = static_cast<std::uint8_t>(255 - x);
        }
    }
    return image;
}

std::vector<std::uint8_t> pngBytes(const RasterImage& image) {
    auto bytes = encodePng(image);
    EXPECT_TRUE(bytes.has_value());
    // Returns empty bytes on failure, after the expectation has marked the test failed.
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> jpegBytes(const RasterImage& image, int quality, bool progressive) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With out null and size 0, TurboJPEG allocates the output buffer, which tjFree releases
    // below. 4:4:4 keeps full chroma resolution, and the alpha channel of the RGBA input is not
    // stored in the JPEG.
    const int rc = tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.rowBytes()),
                               static_cast<int>(image.height), TJPF_RGBA, &out, &size, TJSAMP_444, quality,
                               TJFLAG_ACCURATEDCT | (progressive ? TJFLAG_PROGRESSIVE : 0));
    // The error string is only fetched when the check fails.
    EXPECT_EQ(rc, 0) << tjGetErrorStr2(handle);
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

std::vector<std::uint8_t> webpLosslessBytes(const RasterImage& image) {
    std::uint8_t* out = nullptr;
    // Lossless, so the decoded pixels equal the source exactly. libwebp allocates out, which
    // WebPFree releases, and returns a size of 0 on failure.
    const std::size_t size = WebPEncodeLosslessRGBA(image.pixels.data(), static_cast<int>(image.width),
                                                    static_cast<int>(image.height), static_cast<int>(image.rowBytes()), &out);
    EXPECT_GT(size, 0u);
    std::vector<std::uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

std::vector<std::uint8_t> webpLossyBytes(const RasterImage& image, int quality) {
    std::uint8_t* out = nullptr;
    // quality is given on libwebp's 0–100 float scale.
    const std::size_t size = WebPEncodeRGBA(image.pixels.data(), static_cast<int>(image.width),
                                            static_cast<int>(image.height), static_cast<int>(image.rowBytes()),
                                            static_cast<float>(quality), &out);
    EXPECT_GT(size, 0u);
    std::vector<std::uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

RasterImage noiseImage(std::uint32_t width, std::uint32_t height, bool alpha) {
    RasterImage image = RasterImage::unfilled(width, height);
    std::uint32_t state = 2463534242u;  // xorshift: the same bytes in every run
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // xorshift32 with shifts 13, 17 and 5. The state advances on every byte, alpha bytes
        // included, so the colour bytes are the same whether alpha is true or false.
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        // Index 3 of each RGBA pixel is alpha. Without alpha it is set to 255.
        image.pixels[i] = i % 4 == 3 && !alpha ? 255 : static_cast<std::uint8_t>(state);
    }
    return image;
}

Asset parseDocument(const std::string& json) {
    auto asset = AssetLoader::parse(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), std::nullopt);
    EXPECT_TRUE(asset.has_value()) << (asset ? "" : asset.error().message);
    // A default Asset on failure lets the test go on to its own assertions.
    return asset ? std::move(*asset) : Asset{};
}

Result<Asset> loadSharedModel(const std::string& relative) {
    // GLTFDracoBootstrap::enable() runs before each load. The path is taken relative to
    // modelsDir() and loaded as a file URL.
    GLTFDracoBootstrap::enable();
    return AssetLoader::loadFile(Url::fileURL((orvalis::test::modelsDir() / relative).string()));
}

SceneCounts countScene(const scenegraph::Scene& scene) {
    SceneCounts counts;
    std::set<const void*> geometries, materials;
    const scenegraph::Node& root = *scene.rootNode();
    root.walk([&](const scenegraph::Node& node) {
        // The root itself is not counted.
        if (&node == &root) return;
        ++counts.nodes;
        if (const auto& geometry = node.geometry()) {
            // Geometries and materials are deduplicated by address. One shared by several nodes
            // adds its elements and texture slots once, while nodes, lights, cameras, skinners,
            // morphers and instances are counted on every node.
            if (geometries.insert(geometry.get()).second) {
                counts.elements += geometry->elements.size();
                for (const auto& material : geometry->materials) {
                    if (!materials.insert(material.get()).second) continue;
                    // Only the five core slots are counted; extension textures are left out.
                    for (const auto* slot : {&material->baseColorTexture, &material->metallicRoughnessTexture,
                                             &material->normalTexture, &material->occlusionTexture,
                                             &material->emissiveTexture})
                        counts.texturedSlots += slot->isPresent() ? 1 : 0;
                }
            }
        }
        counts.lights += node.light() ? 1 : 0;
        counts.cameras += node.camera() ? 1 : 0;
        counts.skinners += node.skinner() ? 1 : 0;
        counts.morphers += node.morpher() ? 1 : 0;
        counts.instances += node.instanceTransforms().size();
    });
    counts.geometries = geometries.size();
    counts.materials = materials.size();
    return counts;
}

std::shared_ptr<scenegraph::Node> findNode(const scenegraph::Scene& scene, const std::string& name) {
    return scene.rootNode()->childNode(name, true);
}

}  // namespace orvalis::gltf::test
