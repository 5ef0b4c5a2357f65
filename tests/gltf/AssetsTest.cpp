// The public models of tests/data/models load with the counts their JSON gives, and the
// bytes the loader hands out agree with what the documents declare about them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/AssetLoader.h"
#include "support/TestSupport.h"

namespace orvalis::gltf {
namespace {

struct ModelCounts {
    const char* path;
    std::size_t nodes, meshes, primitives, materials, animations, skins, images;
};

// Counts read from each document's JSON.
constexpr ModelCounts kModels[] = {
    {"AnimatedMorphCube/AnimatedMorphCube.gltf", 1, 1, 1, 1, 1, 0, 0},
    {"Box/Box.gltf", 2, 1, 1, 1, 0, 0, 0},
    {"CesiumMan-embedded/CesiumMan.gltf", 22, 1, 1, 1, 1, 1, 1},
    {"CesiumMan/CesiumMan.gltf", 22, 1, 1, 1, 1, 1, 1},
    {"CesiumMilkTruck-webp/CesiumMilkTruck.gltf", 5, 2, 4, 4, 1, 0, 1},
    {"CesiumMilkTruck/CesiumMilkTruck.gltf", 5, 2, 4, 4, 1, 0, 1},
    {"Duck-blank-names/Duck with blanks.gltf", 3, 1, 1, 1, 0, 0, 1},
    {"Duck-gpu-instancing/Duck.gltf", 3, 1, 1, 1, 0, 0, 1},
    {"Duck-ktx2-etc1s/Duck.gltf", 3, 1, 1, 1, 0, 0, 1},
    {"Duck-quantized/Duck.gltf", 3, 1, 1, 1, 0, 0, 1},
    {"Duck/Duck.gltf", 3, 1, 1, 1, 0, 0, 1},
    {"Fox-meshopt/Fox.gltf", 27, 1, 1, 1, 3, 1, 1},
    {"Fox/Fox.gltf", 26, 1, 1, 1, 3, 1, 1},
    {"LightsAndCameras/LightsAndCameras.gltf", 12, 4, 4, 4, 0, 0, 0},
    {"MaterialsSphere-ktx2-uastc/MaterialsSphere.gltf", 1, 1, 1, 1, 0, 0, 11},
    {"MaterialsSphere/MaterialsSphere.gltf", 1, 1, 1, 1, 0, 0, 11},
    {"SheenCloth/SheenCloth.gltf", 1, 1, 1, 1, 0, 0, 4},
    {"SimpleSkin/SimpleSkin.gltf", 3, 1, 1, 0, 1, 1, 0},
    {"SimpleSparseAccessor/SimpleSparseAccessor.gltf", 1, 1, 1, 0, 0, 0, 0},
    {"SpecGlossVsMetalRough/SpecGlossVsMetalRough.gltf", 4, 4, 4, 4, 0, 0, 8},
    {"TextureTransformTest-bufferview-images/TextureTransformTest.gltf", 12, 9, 9, 9, 0, 0, 5},
    {"TextureTransformTest-ktx2-uastc/TextureTransformTest.gltf", 12, 9, 9, 9, 0, 0, 5},
    {"TextureTransformTest/TextureTransformTest.gltf", 12, 9, 9, 9, 0, 0, 5},
    {"TorusKnot/TorusKnot.gltf", 1, 1, 1, 1, 0, 0, 0},
    {"UnlitTest/UnlitTest.gltf", 2, 2, 2, 2, 0, 0, 0},
};

Result<Asset> loadModel(const std::string& relative) {
    return AssetLoader::loadFile(Url::fileURL((orvalis::test::modelsDir() / relative).string()));
}

// Every POSITION read through the accessor lies within the declared min/max and reaches
// them: decoding (meshopt, quantization, strides) gave the document's values.
void expectPositionsMatchBounds(const Asset& asset) {
    for (const Mesh& mesh : asset.meshes) {
        for (const Primitive& primitive : mesh.primitives) {
            for (const Attribute& attribute : primitive.attributes) {
                if (attribute.name != "POSITION") continue;
                const Accessor& accessor = asset.accessors[attribute.accessor];
                if (accessor.min.size() != 3 || accessor.max.size() != 3) continue;
                auto values = readFloats(asset, attribute.accessor);
                ASSERT_TRUE(values) << values.error().message;
                ASSERT_EQ(values->size(), accessor.count * 3);
                // min/max of normalized integers are written in the integer range.
                double scale = 1.0;
                if (accessor.normalized) {
                    switch (accessor.componentType) {
                        case ComponentType::Byte: scale = 127.0; break;
                        case ComponentType::UnsignedByte: scale = 255.0; break;
                        case ComponentType::Short: scale = 32767.0; break;
                        case ComponentType::UnsignedShort: scale = 65535.0; break;
                        default: break;
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    const double min = accessor.min[c] / scale, max = accessor.max[c] / scale;
                    float lo = INFINITY, hi = -INFINITY;
                    for (std::size_t i = c; i < values->size(); i += 3) lo = std::min(lo, (*values)[i]), hi = std::max(hi, (*values)[i]);
                    const double tolerance = 1e-3 * std::max(1.0 / scale, max - min);
                    EXPECT_NEAR(lo, min, tolerance) << mesh.name << " component " << c;
                    EXPECT_NEAR(hi, max, tolerance) << mesh.name << " component " << c;
                }
            }
        }
    }
}

TEST(GltfAssets, EveryModelLoadsWithItsCounts) {
    for (const ModelCounts& model : kModels) {
        SCOPED_TRACE(model.path);
        auto asset = loadModel(model.path);
        ASSERT_TRUE(asset) << asset.error().message;
        std::size_t primitives = 0;
        for (const Mesh& mesh : asset->meshes) primitives += mesh.primitives.size();
        EXPECT_EQ(asset->nodes.size(), model.nodes);
        EXPECT_EQ(asset->meshes.size(), model.meshes);
        EXPECT_EQ(primitives, model.primitives);
        EXPECT_EQ(asset->materials.size(), model.materials);
        EXPECT_EQ(asset->animations.size(), model.animations);
        EXPECT_EQ(asset->skins.size(), model.skins);
        EXPECT_EQ(asset->images.size(), model.images);
        EXPECT_EQ(asset->info.version, "2.0");
        for (std::size_t i = 0; i < asset->images.size(); ++i) {
            auto bytes = imageBytes(*asset, i);
            ASSERT_TRUE(bytes) << bytes.error().message;
            EXPECT_FALSE(bytes->empty());
            EXPECT_FALSE(asset->images[i].mimeType.empty()) << "image " << i;
        }
        expectPositionsMatchBounds(*asset);
    }
}

TEST(GltfAssets, MeshoptModelDecodesToTheSameMeshAsTheOriginal) {
    auto original = loadModel("Fox/Fox.gltf");
    auto compressed = loadModel("Fox-meshopt/Fox.gltf");
    ASSERT_TRUE(original && compressed);
    const Primitive& a = original->meshes[0].primitives[0];
    const Primitive& b = compressed->meshes[0].primitives[0];
    auto count = [](const Asset& asset, const Primitive& p) {
        return p.indices ? asset.accessors[*p.indices].count : asset.accessors[p.attributes[0].accessor].count;
    };
    EXPECT_EQ(count(*original, a), count(*compressed, b));
    // Every animation's key times decode to the same range as the original's (the
    // compressor resampled them, so the last key may move by up to a frame).
    ASSERT_EQ(original->animations.size(), compressed->animations.size());
    for (std::size_t i = 0; i < original->animations.size(); ++i) {
        auto times = [](const Asset& asset, std::size_t animation) {
            auto t = readFloats(asset, asset.animations[animation].samplers[0].input);
            EXPECT_TRUE(t);
            return t ? std::make_pair(t->front(), t->back()) : std::make_pair(0.f, 0.f);
        };
        auto [a0, a1] = times(*original, i);
        auto [b0, b1] = times(*compressed, i);
        EXPECT_NEAR(a0, b0, 1e-3);
        EXPECT_NEAR(a1, b1, 1.0 / 30 + 1e-3);
        EXPECT_EQ(original->animations[i].name, compressed->animations[i].name);
    }
}

TEST(GltfAssets, ExtensionObjectsAreRead) {
    auto lights = loadModel("LightsAndCameras/LightsAndCameras.gltf");
    ASSERT_TRUE(lights) << lights.error().message;
    EXPECT_EQ(lights->cameras.size(), 3u);
    EXPECT_GE(lights->lights.size(), 3u);
    const bool hasInfinite = std::any_of(lights->cameras.begin(), lights->cameras.end(), [](const Camera& c) {
        return c.perspective && !c.perspective->zfar;
    });
    EXPECT_TRUE(hasInfinite);
    EXPECT_TRUE(std::any_of(lights->cameras.begin(), lights->cameras.end(),
                            [](const Camera& c) { return c.orthographic.has_value(); }));
    EXPECT_TRUE(std::any_of(lights->lights.begin(), lights->lights.end(),
                            [](const Light& l) { return l.type == LightType::Spot; }));

    auto specGloss = loadModel("SpecGlossVsMetalRough/SpecGlossVsMetalRough.gltf");
    ASSERT_TRUE(specGloss);
    EXPECT_TRUE(std::any_of(specGloss->materials.begin(), specGloss->materials.end(),
                            [](const Material& m) { return m.pbrSpecularGlossiness.has_value(); }));

    auto unlit = loadModel("UnlitTest/UnlitTest.gltf");
    ASSERT_TRUE(unlit);
    EXPECT_TRUE(unlit->materials[0].unlit);

    auto webp = loadModel("CesiumMilkTruck-webp/CesiumMilkTruck.gltf");
    ASSERT_TRUE(webp);
    ASSERT_TRUE(webp->textures[0].webpSource);
    EXPECT_EQ(webp->images[*webp->textures[0].webpSource].mimeType, "image/webp");

    auto ktx2 = loadModel("Duck-ktx2-etc1s/Duck.gltf");
    ASSERT_TRUE(ktx2);
    ASSERT_TRUE(ktx2->textures[0].basisuSource);
    EXPECT_EQ(ktx2->images[*ktx2->textures[0].basisuSource].mimeType, "image/ktx2");

    auto instancing = loadModel("Duck-gpu-instancing/Duck.gltf");
    ASSERT_TRUE(instancing);
    const auto instanced = std::find_if(instancing->nodes.begin(), instancing->nodes.end(),
                                        [](const Node& n) { return !n.instancing.empty(); });
    ASSERT_NE(instanced, instancing->nodes.end());
    EXPECT_EQ(instancing->accessors[instanced->instancing[0].accessor].count, 25u);

    auto transform = loadModel("TextureTransformTest/TextureTransformTest.gltf");
    ASSERT_TRUE(transform);
    EXPECT_TRUE(std::any_of(transform->materials.begin(), transform->materials.end(), [](const Material& m) {
        return m.pbrMetallicRoughness.baseColorTexture && m.pbrMetallicRoughness.baseColorTexture->transform;
    }));

    auto sphere = loadModel("MaterialsSphere/MaterialsSphere.gltf");
    ASSERT_TRUE(sphere);
    const Material& m = sphere->materials[0];
    EXPECT_TRUE(m.clearcoat && m.sheen && m.transmission && m.volume && m.ior && m.specular);

    auto sparse = loadModel("SimpleSparseAccessor/SimpleSparseAccessor.gltf");
    ASSERT_TRUE(sparse);
    EXPECT_TRUE(std::any_of(sparse->accessors.begin(), sparse->accessors.end(),
                            [](const Accessor& a) { return a.sparse.has_value(); }));
}

TEST(GltfAssets, EmbeddedAndExternalCopiesGiveTheSameBytes) {
    auto external = loadModel("CesiumMan/CesiumMan.gltf");
    auto embedded = loadModel("CesiumMan-embedded/CesiumMan.gltf");
    ASSERT_TRUE(external && embedded);
    ASSERT_EQ(external->buffers.size(), embedded->buffers.size());
    ASSERT_TRUE(external->buffers[0].data && embedded->buffers[0].data);
    EXPECT_TRUE(std::equal(external->buffers[0].data->bytes().begin(), external->buffers[0].data->bytes().end(),
                           embedded->buffers[0].data->bytes().begin(), embedded->buffers[0].data->bytes().end()));
    auto a = imageBytes(*external, 0), b = imageBytes(*embedded, 0);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(std::equal(a->begin(), a->end(), b->begin(), b->end()));
    EXPECT_EQ(embedded->images[0].mimeType, "image/jpeg");
}

}  // namespace
}  // namespace orvalis::gltf
