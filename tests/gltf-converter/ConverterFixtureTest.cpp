// The converter on documents built here: materials with every kind of image source
// (PNG, JPEG and WebP data: URIs, a buffer-view image, EXT_texture_webp with its core
// fallback), samplers and texture transforms, a corrupt image that leaves the factors and
// logs one line, specular-glossiness, unlit and extension parameters, every primitive mode,
// vertex colours, and the choice of scene.

#include <gtest/gtest.h>

#include <cstring>

#include "ConverterTestSupport.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Url.h"
#include "platform/gltf/AssetLoader.h"
#include "support/TestSupport.h"
#include "platform/gltf/SceneConverter.h"
#include "platform/gltf/internal/TextureImageDecoder.h"

namespace orvalis::gltf {
namespace {

namespace sg = orvalis::scenegraph;

// Appends each value's object bytes in host byte order, one value after another. glTF buffers are
// little-endian, so buffers built with this read back correctly on little-endian hosts.
template <class T>
void append(std::vector<std::uint8_t>& bytes, std::initializer_list<T> values) {
    for (T v : values) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
}

// A PNG signature followed by eight bytes that are no valid PNG content, so decoding it fails. The
// fixture uses it for both of its broken images.
const std::vector<std::uint8_t> kCorrupt = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3, 4, 5, 6, 7, 8};

std::string materialFixture() {
    // Buffer 0 layout: positions at byte 0 (3 × 12 bytes), colours at 36, TEXCOORD_0 at 72 (3 × 8
    // bytes) and TEXCOORD_1 at 96. The float data fills 120 bytes, which is bufferView 0. The 12
    // index bytes follow at 120 as bufferView 1, 132 bytes in all.
    std::vector<std::uint8_t> vertices;
    append<float>(vertices, {0, 0, 0, 1, 0, 0, 0, 1, 0});              // positions
    append<float>(vertices, {1, 0, 0, 0, 1, 0, 0, 0, 1});              // RGB colours
    append<float>(vertices, {0, 0, 1, 0, 0, 1});                       // TEXCOORD_0
    append<float>(vertices, {0.5f, 0.5f, 1, 0.5f, 0.5f, 1});           // TEXCOORD_1
    append<std::uint32_t>(vertices, {0, 1, 2});                        // indices
    // Each source has its own size (4×2, 6×5, 7×7, 3×3), so a slot's decoded width tells which
    // image it came from. The WebP is lossless, so its pixels can be compared exactly.
    const auto png = test::pngBytes(test::patternImage(4, 2));
    const auto viewPng = test::pngBytes(test::patternImage(6, 5));
    const auto jpeg = test::jpegBytes(test::patternImage(7, 7));
    const auto webp = test::webpLosslessBytes(test::patternImage(3, 3));

    // Textures 0, 1, 2 and 4 point at the PNG, JPEG, broken and buffer-view images. Textures 3 and
    // 5 keep the PNG as core source but name the WebP (image 2) or the broken image (image 3)
    // through EXT_texture_webp. Texture 6 holds the second broken image and is reached only
    // through the Unused material, which no primitive references. The primitives use modes 4
    // (default), 1, 0, 6 and 5, and the last one has no material. 5125 and 5126 are glTF's
    // unsigned int and float component types.
    return R"({"asset":{"version":"2.0"},
      "extensionsUsed":["KHR_texture_transform","EXT_texture_webp","KHR_emissive_strength",
        "KHR_materials_pbrSpecularGlossiness","KHR_materials_unlit","KHR_materials_clearcoat",
        "KHR_materials_sheen","KHR_materials_ior","KHR_materials_volume"],
      "scenes":[{"nodes":[0]}],
      "nodes":[{"name":"Shape","mesh":0}],
      "buffers":[{"byteLength":)" + std::to_string(vertices.size()) + R"(,"uri":")" +
           test::dataUri("application/octet-stream", vertices) + R"("},
                 {"byteLength":)" + std::to_string(viewPng.size()) + R"(,"uri":")" +
           test::dataUri("application/octet-stream", viewPng) + R"("}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":120},{"buffer":0,"byteOffset":120,"byteLength":12},
                     {"buffer":1,"byteOffset":0,"byteLength":)" + std::to_string(viewPng.size()) + R"(}],
      "accessors":[
        {"bufferView":0,"byteOffset":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
        {"bufferView":0,"byteOffset":36,"componentType":5126,"count":3,"type":"VEC3"},
        {"bufferView":0,"byteOffset":72,"componentType":5126,"count":3,"type":"VEC2"},
        {"bufferView":0,"byteOffset":96,"componentType":5126,"count":3,"type":"VEC2"},
        {"bufferView":1,"byteOffset":0,"componentType":5125,"count":3,"type":"SCALAR"}],
      "images":[
        {"name":"Pattern png","uri":")" + test::dataUri("image/png", png) + R"("},
        {"name":"Pattern jpeg","uri":")" + test::dataUri("image/jpeg", jpeg) + R"("},
        {"name":"Pattern webp","uri":")" + test::dataUri("image/webp", webp) + R"("},
        {"name":"Broken image","uri":")" + test::dataUri("image/png", kCorrupt) + R"("},
        {"name":"View png","bufferView":2,"mimeType":"image/png"},
        {"name":"Unused broken image","uri":")" + test::dataUri("image/png", kCorrupt) + R"("}],
      "samplers":[{"magFilter":9728,"minFilter":9987,"wrapS":33071,"wrapT":33648}],
      "textures":[
        {"source":0,"sampler":0},
        {"source":1},
        {"source":3},
        {"source":0,"extensions":{"EXT_texture_webp":{"source":2}}},
        {"source":4},
        {"source":0,"extensions":{"EXT_texture_webp":{"source":3}}},
        {"source":5}],
      "materials":[
        {"name":"Textured",
         "pbrMetallicRoughness":{
            "baseColorTexture":{"index":0,"texCoord":0,
               "extensions":{"KHR_texture_transform":{"offset":[0.5,0.25],"rotation":0.3,"scale":[2,3],"texCoord":1}}},
            "metallicRoughnessTexture":{"index":1}},
         "normalTexture":{"index":4,"scale":0.5},
         "occlusionTexture":{"index":3,"strength":0.7},
         "emissiveTexture":{"index":5},
         "emissiveFactor":[1,0.5,0.25],
         "extensions":{"KHR_emissive_strength":{"emissiveStrength":4}},
         "alphaMode":"MASK","alphaCutoff":0.3,"doubleSided":true},
        {"name":"Broken",
         "pbrMetallicRoughness":{"baseColorFactor":[0.2,0.4,0.6,1],"baseColorTexture":{"index":2},
                                 "metallicFactor":0.3,"roughnessFactor":0.6}},
        {"name":"SpecGloss",
         "extensions":{"KHR_materials_pbrSpecularGlossiness":{
            "diffuseFactor":[0.5,0.2,0.1,0.9],"specularFactor":[0.04,0.04,0.04],"glossinessFactor":0.7}}},
        {"name":"Unlit","alphaMode":"BLEND",
         "extensions":{"KHR_materials_unlit":{},
            "KHR_materials_clearcoat":{"clearcoatFactor":0.5,"clearcoatTexture":{"index":0}},
            "KHR_materials_sheen":{"sheenColorFactor":[1,0,0],"sheenColorTexture":{"index":0}},
            "KHR_materials_ior":{"ior":1.4},
            "KHR_materials_volume":{"thicknessFactor":2,"attenuationColor":[1,0.5,0.5]}}},
        {"name":"Unused","pbrMetallicRoughness":{"baseColorTexture":{"index":6}}}],
      "meshes":[{"name":"Shapes","primitives":[
        {"attributes":{"POSITION":0,"COLOR_0":1,"TEXCOORD_0":2,"TEXCOORD_1":3},"material":0},
        {"attributes":{"POSITION":0},"material":1,"mode":1},
        {"attributes":{"POSITION":0},"material":2,"mode":0},
        {"attributes":{"POSITION":0},"indices":4,"material":3,"mode":6},
        {"attributes":{"POSITION":0},"mode":5}]}]})";
}

// Parses and converts the material fixture before each test and keeps the geometry of node Shape.
// Each ASSERT in SetUp ends the test early if the scene, the node, or the five elements and
// materials are missing.
class MaterialFixture : public ::testing::Test {
protected:
    void SetUp() override {
        asset_ = test::parseDocument(materialFixture());
        converter_ = std::make_unique<SceneConverter>(asset_);
        // Messages are collected right after construction, before defaultScene() is called. So the
        // one-line check in ACorruptImageLeavesTheFactorsAndLogsOneLine counts what construction
        // logged.
        logLines_ = capture_.messages("SceneLoading");
        ASSERT_TRUE(converter_->defaultScene());
        auto node = test::findNode(*converter_->defaultScene(), "Shape");
        ASSERT_TRUE(node && node->geometry());
        geometry_ = node->geometry();
        // Five materials for five elements: material(4) below is glTF's default, since the last
        // primitive names none.
        ASSERT_EQ(geometry_->elements.size(), 5u);
        ASSERT_EQ(geometry_->materials.size(), 5u);
    }
    // Dereferences without a check. Element indices follow the primitive order of the mesh, 0 to
    // 4.
    const sg::Material& material(std::size_t element) const { return *geometry_->materialForElement(element); }

    LogCapture capture_;
    Asset asset_;
    std::unique_ptr<SceneConverter> converter_;
    std::vector<std::string> logLines_;
    std::shared_ptr<sg::Geometry> geometry_;
};

TEST_F(MaterialFixture, ElementsKeepTheirModesAttributesAndMaterials) {
    // Expected in primitive order. The document's modes are 4 (the default, left out), 1, 0, 6 and
    // 5.
    const sg::PrimitiveMode modes[] = {sg::PrimitiveMode::Triangles, sg::PrimitiveMode::Lines, sg::PrimitiveMode::Points,
                                       sg::PrimitiveMode::TriangleFan, sg::PrimitiveMode::TriangleStrip};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(geometry_->elements[i].mode, modes[i]) << i;
    EXPECT_EQ(geometry_->name, "Shapes");
    const sg::GeometryElement& first = geometry_->elements[0];
    EXPECT_EQ(first.vertexCount(), 3u);
    ASSERT_EQ(first.texcoords.size(), 2u);
    // texcoords[1] is TEXCOORD_1, whose first u is 0.5.
    EXPECT_FLOAT_EQ(first.texcoords[1].data[0], 0.5f);
    // RGB colours gain an alpha of 1.
    ASSERT_EQ(first.colors.size(), 1u);
    EXPECT_EQ(first.colors[0].components, 4);
    EXPECT_EQ(first.colors[0].data, (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1}));
    // Element 3 is the only primitive with an indices accessor. A primitive without one, like
    // element 1, keeps an empty index list.
    EXPECT_EQ(geometry_->elements[3].indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_TRUE(geometry_->elements[1].indices.empty());
    EXPECT_EQ(material(0).name, "Textured");
    // Element 0 carries COLOR_0, and its material is flagged to use vertex colours.
    EXPECT_TRUE(material(0).vertexColors);
}

TEST_F(MaterialFixture, TexturesDecodeFromEverySourceWithSlotsSettings) {
    const sg::Material& m = material(0);
    // Base colour: the PNG data URI, sRGB, with its sampler and transform (texCoord override).
    ASSERT_TRUE(m.baseColorTexture.isPresent());
    EXPECT_TRUE(m.baseColorTexture.sRGB);
    EXPECT_EQ(m.baseColorTexture.image->width, 4u);
    EXPECT_EQ(m.baseColorTexture.image->height, 2u);
    const std::uint8_t* p = m.baseColorTexture.image->pixel(1, 1);
    // patternImage at (1,1) is red 1×40+10 = 50, green 1×40+20 = 60, blue 200 and alpha 255−1 =
    // 254. PNG is lossless, so the match is exact and the alpha survives.
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{50, 60, 200, 254}));
    // The transform's texCoord 1 replaces the textureInfo's texCoord 0.
    EXPECT_EQ(m.baseColorTexture.texCoord, 1);
    EXPECT_EQ(m.baseColorTexture.transform.offset, (sg::Vec2{0.5, 0.25}));
    EXPECT_NEAR(m.baseColorTexture.transform.rotation, 0.3, 1e-7);
    EXPECT_EQ(m.baseColorTexture.transform.scale, (sg::Vec2{2, 3}));
    // Sampler 0 holds 9728, 9987, 33071 and 33648, glTF's codes for these four settings.
    EXPECT_EQ(m.baseColorTexture.sampler.magFilter, sg::FilterMode::Nearest);
    EXPECT_EQ(m.baseColorTexture.sampler.minFilter, sg::FilterMode::LinearMipmapLinear);
    EXPECT_EQ(m.baseColorTexture.sampler.wrapS, sg::WrapMode::ClampToEdge);
    EXPECT_EQ(m.baseColorTexture.sampler.wrapT, sg::WrapMode::MirroredRepeat);

    // Metallic-roughness: the JPEG data URI, linear, default sampler.
    ASSERT_TRUE(m.metallicRoughnessTexture.isPresent());
    EXPECT_FALSE(m.metallicRoughnessTexture.sRGB);
    EXPECT_EQ(m.metallicRoughnessTexture.image->width, 7u);
    // JPEG is lossy: the source red at x = 2 is 2×40+10 = 90, so a tolerance of 8 is allowed.
    EXPECT_NEAR(m.metallicRoughnessTexture.image->pixel(2, 3)[0], 90, 8);
    // Texture 1 names no sampler, so it gets a default-constructed one.
    EXPECT_EQ(m.metallicRoughnessTexture.sampler, sg::Sampler{});

    // Normal: the buffer-view PNG with its scale.
    ASSERT_TRUE(m.normalTexture.isPresent());
    EXPECT_FALSE(m.normalTexture.sRGB);
    EXPECT_EQ(m.normalTexture.image->width, 6u);
    EXPECT_EQ(m.normalTexture.image->height, 5u);
    // Green at y = 4 is 4×40+20 = 180, in the last pixel of the 6×5 buffer-view image.
    EXPECT_EQ(m.normalTexture.image->pixel(5, 4)[1], 180);
    EXPECT_DOUBLE_EQ(m.normalScale, 0.5);

    // Occlusion: EXT_texture_webp is preferred to the core PNG.
    ASSERT_TRUE(m.occlusionTexture.isPresent());
    EXPECT_EQ(m.occlusionTexture.image->width, 3u);
    // With lossless WebP, red at x = 2 is exactly 90. Width 3 rather than 4 shows the WebP source
    // was taken over the core PNG.
    EXPECT_EQ(m.occlusionTexture.image->pixel(2, 2)[0], 90);
    EXPECT_NEAR(m.occlusionStrength, 0.7, 1e-7);

    // Emissive: the WebP source is broken, so the core PNG stands in; sRGB.
    ASSERT_TRUE(m.emissiveTexture.isPresent());
    EXPECT_TRUE(m.emissiveTexture.sRGB);
    // Width 4 is the core PNG (image 0), because the extension source of texture 5 is the broken
    // image 3.
    EXPECT_EQ(m.emissiveTexture.image->width, 4u);
    EXPECT_EQ(m.emissiveFactor, (sg::Vec3{1, 0.5, 0.25}));
    EXPECT_DOUBLE_EQ(m.emissiveStrength, 4);

    EXPECT_EQ(m.alphaMode, sg::AlphaMode::Mask);
    EXPECT_NEAR(m.alphaCutoff, 0.3, 1e-7);
    EXPECT_TRUE(m.doubleSided);
    // One image shared by two textures is decoded once.
    EXPECT_EQ(m.baseColorTexture.image, m.emissiveTexture.image);
}

TEST_F(MaterialFixture, ACorruptImageLeavesTheFactorsAndLogsOneLine) {
    // Material 1 uses texture 2, whose only source is the broken image.
    const sg::Material& m = material(1);
    // The failed image leaves the slot empty, while the factors below are the document's own
    // values.
    EXPECT_FALSE(m.baseColorTexture.isPresent());
    EXPECT_NEAR(m.baseColorFactor.x, 0.2, 1e-7);
    EXPECT_NEAR(m.baseColorFactor.y, 0.4, 1e-7);
    EXPECT_NEAR(m.baseColorFactor.z, 0.6, 1e-7);
    // 1 is exact in double, so no tolerance is needed.
    EXPECT_EQ(m.baseColorFactor.w, 1.0);
    EXPECT_NEAR(m.metallicFactor, 0.3, 1e-7);
    EXPECT_NEAR(m.roughnessFactor, 0.6, 1e-7);
    // The broken image is used by two textures and logged once; the unused broken image of
    // an unused material is never decoded.
    ASSERT_EQ(logLines_.size(), 1u) << ::testing::PrintToString(logLines_);
    EXPECT_NE(logLines_[0].find("Broken image"), std::string::npos) << logLines_[0];
    // Finding no "Unused" shows that image 5, named "Unused broken image", was not decoded.
    EXPECT_EQ(logLines_[0].find("Unused"), std::string::npos);
}

TEST_F(MaterialFixture, SpecularGlossinessUnlitAndExtensionsConvert) {
    // Spec-gloss becomes metal-rough. The diffuse factor becomes the base colour, metallic is 0,
    // and roughness is 1 − glossiness = 1 − 0.7 = 0.3.
    const sg::Material& specGloss = material(2);
    EXPECT_NEAR(specGloss.baseColorFactor.x, 0.5, 1e-6);
    EXPECT_NEAR(specGloss.baseColorFactor.y, 0.2, 1e-6);
    EXPECT_NEAR(specGloss.baseColorFactor.z, 0.1, 1e-6);
    EXPECT_NEAR(specGloss.baseColorFactor.w, 0.9, 1e-6);
    EXPECT_NEAR(specGloss.metallicFactor, 0.0, 1e-6);
    EXPECT_NEAR(specGloss.roughnessFactor, 0.3, 1e-6);

    const sg::Material& unlit = material(3);
    EXPECT_TRUE(unlit.unlit);
    EXPECT_EQ(unlit.alphaMode, sg::AlphaMode::Blend);
    // Parameters are keyed by extension name, then by parameter name. Each value is a variant
    // holding a double, a TextureSlot or a vector of doubles, as the std::get calls below pick
    // out.
    const auto& ext = unlit.extensionParameters;
    ASSERT_TRUE(ext.count("KHR_materials_clearcoat"));
    EXPECT_DOUBLE_EQ(std::get<double>(ext.at("KHR_materials_clearcoat").at("clearcoatFactor")), 0.5);
    const auto& clearcoatTexture = std::get<sg::TextureSlot>(ext.at("KHR_materials_clearcoat").at("clearcoatTexture"));
    EXPECT_TRUE(clearcoatTexture.isPresent());
    // Clearcoat texture data is linear, while the sheen colour texture is sRGB like the other
    // colour slots.
    EXPECT_FALSE(clearcoatTexture.sRGB);
    EXPECT_TRUE(std::get<sg::TextureSlot>(ext.at("KHR_materials_sheen").at("sheenColorTexture")).sRGB);
    EXPECT_EQ(std::get<std::vector<double>>(ext.at("KHR_materials_sheen").at("sheenColorFactor")),
              (std::vector<double>{1, 0, 0}));
    EXPECT_NEAR(std::get<double>(ext.at("KHR_materials_ior").at("ior")), 1.4, 1e-6);
    const auto& volume = ext.at("KHR_materials_volume");
    EXPECT_DOUBLE_EQ(std::get<double>(volume.at("thicknessFactor")), 2.0);
    EXPECT_FALSE(volume.count("attenuationDistance"));  // infinite

    // A primitive without a material gets glTF's default material.
    const sg::Material& fallback = material(4);
    EXPECT_EQ(fallback.baseColorFactor, (sg::Vec4{1, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(fallback.metallicFactor, 1);
    EXPECT_DOUBLE_EQ(fallback.roughnessFactor, 1);
    EXPECT_FALSE(fallback.baseColorTexture.isPresent());
}

// A file that requires emissive strength under either name loads, and the strength reaches
// the converted material (and its extension parameters).
TEST(EmissiveStrength, EitherNameIsRequiredAndConverted) {
    // The strength is read under either extension name. In both cases the parameters end up under
    // KHR_emissive_strength, as the last check shows.
    const std::pair<const char*, double> cases[] = {
        {"KHR_materials_emissive_strength", 7}, {"KHR_emissive_strength", 3}};
    for (const auto& [name, strength] : cases) {
        SCOPED_TRACE(name);
        // The quoted name is spliced into extensionsUsed, extensionsRequired and the material's
        // extensions object.
        const std::string ext = std::string("\"") + name + "\"";
        // std::to_string(7.0) gives "7.000000", which is still a valid JSON number.
        const std::string text = R"({"asset":{"version":"2.0"},
          "extensionsUsed":[)" + ext + R"(],"extensionsRequired":[)" + ext + R"(],
          "buffers":[{"byteLength":36,"uri":")" + test::floatBufferUri({0, 0, 0, 1, 0, 0, 0, 1, 0}) + R"("}],
          "bufferViews":[{"buffer":0,"byteLength":36}],
          "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
          "materials":[{"emissiveFactor":[1,1,1],"extensions":{)" + ext + R"(:{"emissiveStrength":)" +
                                                 std::to_string(strength) + R"(}}}],
          "meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0}]}],
          "nodes":[{"name":"Glow","mesh":0}],"scenes":[{"nodes":[0]}]})";
        // Parsed with no base URL, since the only buffer is a data: URI.
        auto loaded = AssetLoader::parse(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                         std::nullopt);
        // The streamed message, and so loaded.error(), is only evaluated when the assertion fails,
        // that is when loaded holds an error.
        ASSERT_TRUE(loaded) << loaded.error().message;
        SceneConverter converter(*loaded);
        ASSERT_TRUE(converter.defaultScene());
        const auto node = test::findNode(*converter.defaultScene(), "Glow");
        ASSERT_TRUE(node && node->geometry());
        const auto material = node->geometry()->materialForElement(0);
        ASSERT_TRUE(material);
        EXPECT_DOUBLE_EQ(material->emissiveStrength, strength);
        EXPECT_DOUBLE_EQ(
            std::get<double>(material->extensionParameters.at("KHR_emissive_strength").at("emissiveStrength")), strength);
    }
}

// Several images that each pass the per-image limit but together exceed the budget: what
// would go beyond it is refused from its header and logged, the rest decodes.
TEST(TextureImageBudget, ImagesBeyondTheAssetsPixelBudgetAreRefused) {
    const auto small = test::pngBytes(test::patternImage(4, 2));   // 8 pixels
    const auto large = test::pngBytes(test::patternImage(3, 3));   // 9 pixels
    const Asset asset = test::parseDocument(R"({"asset":{"version":"2.0"},
      "images":[{"name":"small","uri":")" + test::dataUri("image/png", small) + R"("},
                {"name":"large","uri":")" + test::dataUri("image/png", large) + R"("}],
      "textures":[{"source":0},{"source":1}]})");
    {
        LogCapture capture;
        // With a budget of 10, each image alone fits (8 ≤ 10 and 9 ≤ 10), but 8 + 9 = 17 does not,
        // so exactly one is refused.
        TextureImageDecoder decoder(asset, 10);
        decoder.decode({0, 1});
        // Whichever came first fits; the other is refused.
        EXPECT_NE(decoder.image(0) == nullptr, decoder.image(1) == nullptr);
        const auto lines = capture.messages("SceneLoading");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("together"), std::string::npos) << lines[0];
    }
    // 17 is exactly 8 + 9, so both fit: a total equal to the budget is accepted.
    TextureImageDecoder roomy(asset, 17);
    roomy.decode({0, 1});
    EXPECT_TRUE(roomy.image(0) && roomy.image(1));
}

// A corrupt image file is named in the log line with its uri (a data: URI is not written out).
TEST(TextureImageLogging, TheLineNamesTheImageAndItsFile) {
    orvalis::test::TempDir dir;
    const std::string file = "b\xc3\xb6se.png";  // non-ASCII bytes where a "data:" prefix would be
    // The file holds text, so it can be read but cannot be decoded.
    dir.write(file, "not a picture at all");
    // The upper-case DATA: scheme is still taken as a data URI. The log therefore names it as
    // "Inline: " and leaves its payload out.
    const std::string json = R"({"asset":{"version":"2.0"},
      "images":[{"name":"Label","uri":")" + file + R"("},
                {"name":"Inline","uri":"DATA:image/png;base64,AAAA"}],
      "textures":[{"source":0},{"source":1}]})";
    auto asset = AssetLoader::parse(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
                                    Url::fileURL(dir.str() + "/"));
    ASSERT_TRUE(asset.has_value()) << asset.error().message;
    LogCapture capture;
    TextureImageDecoder decoder(*asset);
    decoder.decode({0, 1});
    EXPECT_FALSE(decoder.image(0));
    EXPECT_FALSE(decoder.image(1));
    const auto lines = capture.messages("SceneLoading");
    // One line for each image that failed.
    ASSERT_EQ(lines.size(), 2u);
    const std::string both = lines[0] + "\n" + lines[1];
    // A file-backed image is logged as "name (uri)", with the uri's bytes kept as written.
    EXPECT_NE(both.find("Label (" + file + ")"), std::string::npos) << both;
    EXPECT_NE(both.find("Inline: "), std::string::npos) << both;
    EXPECT_EQ(both.find("AAAA"), std::string::npos) << both;
}

// Three nodes: A, B, and B's child C. The scenes fragment must start with a comma, or be empty for
// a document without scenes.
std::string scenesDocument(const std::string& scenes) {
    return R"({"asset":{"version":"2.0"},"nodes":[{"name":"A"},{"name":"B","children":[2]},{"name":"C"}])" + scenes + "}";
}

TEST(SceneChoice, DefaultSceneElseFirstElseEmpty) {
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> roots;
    };
    // "scene":1 picks the second scene, whose root is B. Without "scene", the first scene is used,
    // with A and B. With no scenes at all there is still a scene, empty and without error.
    const Case cases[] = {
        {"default", scenesDocument(R"(,"scenes":[{"nodes":[0]},{"nodes":[1]}],"scene":1)"), {"B"}},
        {"first", scenesDocument(R"(,"scenes":[{"nodes":[0,1]},{"nodes":[1]}])"), {"A", "B"}},
        {"none", scenesDocument(""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Asset asset = test::parseDocument(c.document);
        SceneConverter converter(asset);
        ASSERT_TRUE(converter.defaultScene());
        EXPECT_FALSE(converter.error());
        std::vector<std::string> roots;
        // The root node's direct children are the scene's root nodes. C sits under B and is
        // checked after the loop.
        for (const auto& child : converter.defaultScene()->rootNode()->children()) roots.push_back(child->name());
        EXPECT_EQ(roots, c.roots);
    }
    // Children come along: B holds C.
    const Asset asset = test::parseDocument(cases[0].document);
    // A new asset and converter are made because those in the loop ended with their iterations.
    // Case 0 has B as its only root.
    SceneConverter converter(asset);
    auto b = converter.defaultScene()->rootNode()->children().at(0);
    ASSERT_EQ(b->children().size(), 1u);
    EXPECT_EQ(b->children()[0]->name(), "C");
}

// A load that nobody waits for any more (a window closed, the program ending) is not
// converted: no scene, and the cancellation error says why.
TEST(SceneChoice, ACancelledAssetGivesNoSceneButTheCancellationError) {
    Asset asset = test::parseDocument(scenesDocument(R"(,"scenes":[{"nodes":[0,1]}])"));
    // Cancelled before the converter is constructed, so conversion finds the token already set.
    asset.limits.cancellation.cancel();
    SceneConverter converter(asset);
    EXPECT_FALSE(converter.defaultScene());
    ASSERT_TRUE(converter.error());
    EXPECT_TRUE(isCancellation(*converter.error()));
}

}  // namespace
}  // namespace orvalis::gltf
