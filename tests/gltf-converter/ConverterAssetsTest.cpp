// Every model of tests/data/models converts into a scene whose contents match what its
// JSON says, read here independently of the loader; and the particular features of some
// models (instancing, lights, cameras, morph weights, skins) come out with their values.

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>

#include "ConverterTestSupport.h"
#include "platform/foundation/Logger.h"
#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/SceneConverter.h"
#include "support/TestSupport.h"

namespace orvalis::gltf {
namespace {

namespace sg = orvalis::scenegraph;
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// What the document's JSON promises for its default scene.
struct Expected {
    // Counts over the nodes reachable from the default scene. geometries and elements count each
    // mesh once, however many nodes use it. materials adds one when any primitive has no material.
    std::size_t nodes = 0, geometries = 0, elements = 0, materials = 0, lights = 0, cameras = 0, skinners = 0,
                morphers = 0, instances = 0, texturedSlots = 0;
    // One entry per document animation, in document order; empty when the animation is unnamed.
    std::vector<std::string> animationNames;
    // For each animation, only the channels whose target node is reachable from the default scene.
    std::vector<std::size_t> animationChannels;
};

// The members of e[key]; empty when there is no such array.
std::vector<element> arrayOf(element e, const char* key) {
    array a;
    // A missing key and a non-array value both make get() fail, so either gives an empty list.
    if (e[key].get(a) != simdjson::SUCCESS) return {};
    return std::vector<element>(a.begin(), a.end());
}

// True whenever the key is present, whatever type its value has.
bool has(element e, const char* key) {
    element x;
    return e[key].get(x) == simdjson::SUCCESS;
}

// Counts the texture slots a material should fill. Normal, occlusion and emissive count as
// written. A specular-glossiness material adds two baked slots; otherwise the metallic-roughness
// pair adds up to two. For example, diffuseTexture plus normalTexture gives 1 + 2 = 3.
std::size_t textureSlotsOf(element material) {
    std::size_t n = 0;
    for (const char* key : {"normalTexture", "occlusionTexture", "emissiveTexture"}) n += has(material, key);
    element specGloss;
    if (material.at_pointer("/extensions/KHR_materials_pbrSpecularGlossiness").get(specGloss) == simdjson::SUCCESS) {
        // Baked into a base colour and a metallic-roughness texture when either is there.
        if (has(specGloss, "diffuseTexture") || has(specGloss, "specularGlossinessTexture")) n += 2;
        // Returning here ignores any pbrMetallicRoughness block that the same material also
        // carries.
        return n;
    }
    element pbr;
    if (material["pbrMetallicRoughness"].get(pbr) == simdjson::SUCCESS) {
        n += has(pbr, "baseColorTexture");
        n += has(pbr, "metallicRoughnessTexture");
    }
    return n;
}

// Reads the file with simdjson and walks the default scene depth-first, counting each node once. A
// node index past the arrays makes at() throw, which fails the test.
Expected expectedFromJson(const std::filesystem::path& path) {
    simdjson::dom::parser parser;
    element doc = parser.load(path.string());
    Expected out;
    const std::vector<element> nodes = arrayOf(doc, "nodes"), meshes = arrayOf(doc, "meshes"),
                               scenes = arrayOf(doc, "scenes"), materials = arrayOf(doc, "materials"),
                               accessors = arrayOf(doc, "accessors");

    std::int64_t sceneIndex = -1;
    // Without a "scene" key the first scene is the default; with no scenes the index stays -1 and
    // every count is zero.
    if (doc["scene"].get(sceneIndex) != simdjson::SUCCESS) sceneIndex = scenes.size() > 0 ? 0 : -1;
    // An explicit stack of node indices; children are pushed only after their parent has been
    // counted.
    std::vector<std::uint64_t> stack;
    if (sceneIndex >= 0) {
        for (element n : arrayOf(scenes.at(sceneIndex), "nodes")) stack.push_back(n.get_uint64().value());
    }
    std::set<std::uint64_t> seen, usedMeshes, usedMaterials;
    bool defaultMaterial = false;
    while (!stack.empty()) {
        const std::uint64_t index = stack.back();
        stack.pop_back();
        // A node reached twice is counted once, and a cycle in children ends here.
        if (!seen.insert(index).second) continue;
        element node = nodes.at(index);
        ++out.nodes;
        out.cameras += has(node, "camera");
        out.skinners += has(node, "skin");
        // Succeeds only when the whole pointer path resolves, so the node must name a light index.
        out.lights += node.at_pointer("/extensions/KHR_lights_punctual/light").error() == simdjson::SUCCESS;
        object instancing;
        // The instance count is the count of the first attribute's accessor. It is assigned, not
        // added, so the last instanced node visited sets it.
        if (node.at_pointer("/extensions/EXT_mesh_gpu_instancing/attributes").get(instancing) == simdjson::SUCCESS) {
            for (auto field : instancing) {
                out.instances = accessors.at(field.value.get_uint64().value())["count"].get_uint64().value();
                break;
            }
        }
        std::uint64_t meshIndex = 0;
        if (node["mesh"].get(meshIndex) == simdjson::SUCCESS) {
            // A node adds one morpher when any primitive of its mesh has targets, however many do.
            bool morphed = false;
            for (element primitive : arrayOf(meshes.at(meshIndex), "primitives")) {
                std::uint64_t material = 0;
                // A primitive without a material uses the default material, which is counted once
                // for the whole scene.
                if (primitive["material"].get(material) == simdjson::SUCCESS) usedMaterials.insert(material);
                else defaultMaterial = true;
                morphed = morphed || arrayOf(primitive, "targets").size() > 0;
            }
            out.morphers += morphed;
            // Elements are counted once per distinct mesh, while morphers are counted per node. A
            // morphed mesh on two nodes adds its primitives once but two morphers.
            if (usedMeshes.insert(meshIndex).second)
                out.elements += arrayOf(meshes.at(meshIndex), "primitives").size();
        }
        for (element child : arrayOf(node, "children")) stack.push_back(child.get_uint64().value());
    }
    // Geometries equal distinct meshes, and texture slots are summed once per distinct material.
    out.geometries = usedMeshes.size();
    out.materials = usedMaterials.size() + (defaultMaterial ? 1 : 0);
    for (std::uint64_t m : usedMaterials) out.texturedSlots += textureSlotsOf(materials.at(m));

    for (element animation : arrayOf(doc, "animations")) {
        std::string_view name;
        // A missing or non-string name gives the empty string.
        out.animationNames.emplace_back(animation["name"].get(name) == simdjson::SUCCESS ? std::string(name) : "");
        std::size_t channels = 0;
        for (element channel : arrayOf(animation, "channels")) {
            std::uint64_t node = 0;
            // A channel without target.node, or one aimed outside the default scene, is not
            // counted.
            if (channel.at_pointer("/target/node").get(node) == simdjson::SUCCESS && seen.count(node)) ++channels;
        }
        out.animationChannels.push_back(channels);
    }
    return out;
}

// Lists each .gltf one folder deep as "folder/file". Files directly in the models directory, and
// deeper ones, are skipped.
std::vector<std::string> corpusModels() {
    std::vector<std::string> models;
    const auto dir = orvalis::test::modelsDir();
    for (const auto& folder : std::filesystem::directory_iterator(dir)) {
        if (!folder.is_directory()) continue;
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            if (file.path().extension() == ".gltf")
                models.push_back(folder.path().filename().string() + "/" + file.path().filename().string());
        }
    }
    // Sorting makes the test order independent of directory iteration order.
    std::sort(models.begin(), models.end());
    return models;
}

TEST(SceneConverterCorpus, EveryModelConvertsWithTheDocumentsCounts) {
    const auto models = corpusModels();
    // A floor on the corpus size, so a shrunken corpus cannot pass with few or no models.
    ASSERT_GE(models.size(), 26u);
    Expected total;  // the corpus as a whole exercises every kind of object
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        auto asset = test::loadSharedModel(model);
        ASSERT_TRUE(asset.has_value()) << asset.error().message;
        // Created before the converter so that anything logged during conversion is captured.
        LogCapture capture;
        SceneConverter converter(*asset);
        ASSERT_TRUE(converter.defaultScene()) << (converter.error() ? converter.error()->message : "");
        // Every texture of every corpus model decodes: nothing is logged.
        EXPECT_EQ(capture.messages("SceneLoading"), std::vector<std::string>{});

        // The expected counts come from the file's raw JSON, not from the loaded asset the
        // converter used.
        const Expected expected = expectedFromJson(orvalis::test::modelsDir() / model);
        const test::SceneCounts counts = test::countScene(*converter.defaultScene());
        // The totals are summed from the JSON side; the per-model checks below tie them to the
        // converted scenes.
        total.lights += expected.lights, total.cameras += expected.cameras, total.skinners += expected.skinners;
        total.morphers += expected.morphers, total.instances += expected.instances;
        total.texturedSlots += expected.texturedSlots, total.elements += expected.elements;
        EXPECT_EQ(counts.nodes, expected.nodes);
        EXPECT_EQ(counts.geometries, expected.geometries);
        EXPECT_EQ(counts.elements, expected.elements);
        EXPECT_EQ(counts.materials, expected.materials);
        EXPECT_EQ(counts.lights, expected.lights);
        EXPECT_EQ(counts.cameras, expected.cameras);
        EXPECT_EQ(counts.skinners, expected.skinners);
        EXPECT_EQ(counts.morphers, expected.morphers);
        EXPECT_EQ(counts.instances, expected.instances);
        EXPECT_EQ(counts.texturedSlots, expected.texturedSlots);

        // Animations come out in document order, with matching names and channel counts, and none
        // is playing after conversion.
        ASSERT_EQ(converter.animations().size(), expected.animationNames.size());
        for (std::size_t i = 0; i < expected.animationNames.size(); ++i) {
            EXPECT_EQ(converter.animations()[i]->name(), expected.animationNames[i]);
            EXPECT_EQ(converter.animations()[i]->animation()->channels.size(), expected.animationChannels[i]);
            EXPECT_FALSE(converter.animations()[i]->isPlaying());
        }
    }
    // Lights and instances are exact totals; the others are floors that added models can only
    // raise. The 25 matches the instancing duck checked below.
    EXPECT_EQ(total.lights, 4u);
    EXPECT_GE(total.cameras, 4u);
    EXPECT_GE(total.skinners, 5u);
    EXPECT_GE(total.morphers, 1u);
    EXPECT_EQ(total.instances, 25u);
    EXPECT_GE(total.texturedSlots, 40u);
}

// Returns null instead of asserting, because fatal assertions need a void function; EXPECT_TRUE
// still marks the test failed. The returned shared_ptr keeps the scene alive after the converter
// goes away.
std::shared_ptr<sg::Scene> convertModel(const std::string& model) {
    auto asset = test::loadSharedModel(model);
    EXPECT_TRUE(asset.has_value());
    if (!asset) return nullptr;
    SceneConverter converter(*asset);
    return converter.defaultScene();
}

TEST(SceneConverterCorpus, GpuInstancingGivesTwentyFiveTransforms) {
    auto asset = test::loadSharedModel("Duck-gpu-instancing/Duck.gltf");
    ASSERT_TRUE(asset.has_value());
    SceneConverter converter(*asset);
    ASSERT_TRUE(converter.defaultScene());
    std::shared_ptr<sg::Node> instanced;
    // walk visits every node; the last node with instance transforms is the one kept.
    converter.defaultScene()->rootNode()->walk([&](sg::Node& node) {
        if (!node.instanceTransforms().empty()) instanced = node.shared_from_this();
    });
    ASSERT_TRUE(instanced);
    ASSERT_EQ(instanced->instanceTransforms().size(), 25u);
    // Each transform is the instance's translation, rotation and scale from the accessors.
    const Node* source = nullptr;
    // The document node with EXT_mesh_gpu_instancing attributes. readFloats flattens each accessor
    // into plain floats.
    for (const Node& n : asset->nodes)
        if (!n.instancing.empty()) source = &n;
    ASSERT_NE(source, nullptr);
    std::vector<float> t, r, s;
    for (const Attribute& a : source->instancing) {
        auto values = readFloats(*asset, a.accessor);
        ASSERT_TRUE(values.has_value());
        (a.name == "TRANSLATION" ? t : a.name == "ROTATION" ? r : s) = *values;
    }
    // 75 floats are 25 VEC3 translations.
    ASSERT_EQ(t.size(), 75u);
    std::set<std::pair<long, long>> cells;
    for (std::size_t i = 0; i < 25; ++i) {
        const sg::Mat4& m = instanced->instanceTransforms()[i];
        // Elements 12 to 14 of the matrix hold the instance's translation.
        EXPECT_NEAR(m.m[12], t[i * 3], 1e-5);
        EXPECT_NEAR(m.m[13], t[i * 3 + 1], 1e-5);
        EXPECT_NEAR(m.m[14], t[i * 3 + 2], 1e-5);
        // When rotation and scale are also given, all 16 entries must match fromTRS built from the
        // accessors, with the quaternion normalized first.
        if (!r.empty() && !s.empty()) {
            const sg::Mat4 expected =
                sg::Mat4::fromTRS({t[i * 3], t[i * 3 + 1], t[i * 3 + 2]},
                                  sg::Quat{r[i * 4], r[i * 4 + 1], r[i * 4 + 2], r[i * 4 + 3]}.normalized(),
                                  {s[i * 3], s[i * 3 + 1], s[i * 3 + 2]});
            for (int k = 0; k < 16; ++k) EXPECT_NEAR(m.m[k], expected.m[k], 1e-5);
        }
        // Positions are rounded to hundredths, so float noise cannot split or merge cells: x =
        // 1.234 becomes 123.
        cells.insert({std::lround(m.m[12] * 100), std::lround(m.m[14] * 100)});
    }
    EXPECT_EQ(cells.size(), 25u);  // 25 distinct places (a 5 x 5 grid)
    // The node's box covers every instance: wider than one duck.
    const sg::BoundingBox box = instanced->boundingBox();
    sg::BoundingBox one;
    ASSERT_TRUE(instanced->geometry()->boundingBox(one));
    // A box more than twice one duck's width can only come from including the instance offsets.
    EXPECT_GT(box.max.x - box.min.x, 2 * (one.max.x - one.min.x));
}

TEST(SceneConverterCorpus, LightsAndCamerasCarryTheirValues) {
    auto scene = convertModel("LightsAndCameras/LightsAndCameras.gltf");
    ASSERT_TRUE(scene);
    // Radians to degrees; converted angles are in degrees. For example, a 0.7 rad field of view is
    // about 40.1 degrees.
    constexpr double kDeg = 180.0 / std::numbers::pi;
    // Point and spot intensities are expected as a document factor times 1000 / 4π. For PointNode,
    // 40 * 1000 / 4π ≈ 3183.1.
    constexpr double k4Pi = 4.0 * std::numbers::pi;

    struct LightCase {
        const char* node;
        sg::LightType type;
        sg::Vec3 color;
        double intensity;
        std::optional<double> range;
        double inner, outer;  // degrees
    };
    const LightCase lights[] = {
        {"SunNode", sg::LightType::Directional, {1.0, 0.96, 0.9}, 2000.0, std::nullopt, 0.0, 45.0},
        {"PointNode", sg::LightType::Omni, {1.0, 0.6, 0.3}, 40.0 * 1000 / k4Pi, 12.0, 0.0, 45.0},
        {"SpotNode", sg::LightType::Spot, {0.4, 0.6, 1.0}, 80.0 * 1000 / k4Pi, 20.0, 0.2 * kDeg, 0.5 * kDeg},
        {"DefaultSpotNode", sg::LightType::Spot, {1, 1, 1}, 1000 / k4Pi, std::nullopt, 0.0, 45.0},
    };
    for (const LightCase& c : lights) {
        SCOPED_TRACE(c.node);
        auto node = test::findNode(*scene, c.node);
        ASSERT_TRUE(node && node->light());
        const sg::Light& light = *node->light();
        EXPECT_EQ(light.type, c.type);
        EXPECT_NEAR(light.color.x, c.color.x, 1e-6);
        EXPECT_NEAR(light.color.y, c.color.y, 1e-6);
        EXPECT_NEAR(light.color.z, c.color.z, 1e-6);
        EXPECT_NEAR(light.intensity, c.intensity, 1e-3);
        // Range must be absent exactly where the table has nullopt; the value is compared only
        // when both have one.
        EXPECT_EQ(light.range.has_value(), c.range.has_value());
        if (c.range && light.range) {
            EXPECT_NEAR(*light.range, *c.range, 1e-6);
        }
        // Cone angles are checked only for spots, so the 0 and 45 listed for the other lights are
        // unused. SpotNode expects 0.2 rad ≈ 11.46 and 0.5 rad ≈ 28.65 degrees.
        if (c.type == sg::LightType::Spot) {
            EXPECT_NEAR(light.spotInnerAngle, c.inner, 1e-4);
            EXPECT_NEAR(light.spotOuterAngle, c.outer, 1e-4);
        }
        // No converted light casts shadows.
        EXPECT_FALSE(light.castsShadow);
    }
    // The default spot hangs under a moved parent and points straight down (-z turned to -y).
    auto spot = test::findNode(*scene, "DefaultSpotNode");
    ASSERT_TRUE(spot->parent());
    EXPECT_EQ(spot->parent()->name(), "SpotParent");
    // The local -z axis is carried through the spot's world transform, so the parent's turn is
    // included.
    const sg::Vec3 axis = spot->worldTransform().transformVector({0, 0, -1});
    EXPECT_NEAR(axis.y, -1.0, 1e-5);
    EXPECT_NEAR(spot->worldPosition().y, 3.0, 1e-6);

    auto perspective = test::findNode(*scene, "CamPerspective");
    ASSERT_TRUE(perspective && perspective->camera());
    EXPECT_FALSE(perspective->camera()->usesOrthographicProjection);
    // The field of view is expected in degrees: 0.7 rad ≈ 40.11.
    EXPECT_NEAR(perspective->camera()->yFov, 0.7 * kDeg, 1e-4);
    EXPECT_NEAR(perspective->camera()->zNear, 0.1, 1e-6);
    EXPECT_NEAR(perspective->camera()->zFar, 100.0, 1e-4);
    EXPECT_NEAR(perspective->position().x, 6.0, 1e-6);

    auto infinite = test::findNode(*scene, "CamInfinite");
    ASSERT_TRUE(infinite && infinite->camera());
    EXPECT_NEAR(infinite->camera()->yFov, 1.0 * kDeg, 1e-4);
    EXPECT_NEAR(infinite->camera()->zNear, 0.05, 1e-6);
    // An infinite camera gets a finite far plane of zNear times kInfiniteFarRatio; isfinite
    // rejects a stored infinity.
    EXPECT_NEAR(infinite->camera()->zFar, 0.05 * SceneConverter::kInfiniteFarRatio, 1e-3);
    EXPECT_TRUE(std::isfinite(infinite->camera()->zFar));

    auto ortho = test::findNode(*scene, "CamOrtho");
    ASSERT_TRUE(ortho && ortho->camera());
    EXPECT_TRUE(ortho->camera()->usesOrthographicProjection);
    EXPECT_NEAR(ortho->camera()->orthographicScale, 4.0, 1e-6);
    EXPECT_NEAR(ortho->camera()->zNear, 0.1, 1e-6);
    EXPECT_NEAR(ortho->camera()->zFar, 50.0, 1e-5);
}

TEST(SceneConverterCorpus, NodeMatricesAndTrsBecomeTransforms) {
    auto asset = test::loadSharedModel("Duck/Duck.gltf");
    ASSERT_TRUE(asset.has_value());
    SceneConverter converter(*asset);
    ASSERT_TRUE(converter.defaultScene());
    for (const Node& source : asset->nodes) {
        SCOPED_TRACE(source.name);
        auto node = test::findNode(*converter.defaultScene(), source.name);
        ASSERT_TRUE(node);
        // The expected transform is the node's column-major matrix when it has one, otherwise
        // fromTRS with the document's values in their own order. The assertion after the loop
        // makes sure the matrix branch ran.
        const sg::Mat4 expected =
            source.matrix ? sg::Mat4::fromColumnMajor(source.matrix->data())
                          : sg::Mat4::fromTRS({source.translation[0], source.translation[1], source.translation[2]},
                                              {source.rotation[0], source.rotation[1], source.rotation[2], source.rotation[3]},
                                              {source.scale[0], source.scale[1], source.scale[2]});
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(node->transform().m[k], expected.m[k], 1e-9);
    }
    // Duck's first node carries a matrix that is not the identity.
    ASSERT_TRUE(asset->nodes[0].matrix.has_value());
}

TEST(SceneConverterCorpus, MorphCubeStartsWithTheMeshsDefaultWeights) {
    auto asset = test::loadSharedModel("AnimatedMorphCube/AnimatedMorphCube.gltf");
    ASSERT_TRUE(asset.has_value());
    SceneConverter converter(*asset);
    ASSERT_TRUE(converter.defaultScene());
    auto node = test::findNode(*converter.defaultScene(), "AnimatedMorphCube");
    ASSERT_TRUE(node && node->morpher());
    const sg::Morpher& morpher = *node->morpher();
    EXPECT_EQ(morpher.targetCount(), 2u);
    ASSERT_EQ(morpher.weights.size(), asset->meshes[0].weights.size());
    // Weights start at the mesh's defaults. EXPECT_FLOAT_EQ allows rounding at float precision
    // between the two sides.
    for (std::size_t i = 0; i < morpher.weights.size(); ++i) EXPECT_FLOAT_EQ(morpher.weights[i], asset->meshes[0].weights[i]);
    // Both targets move positions, normals and tangents of every vertex.
    const std::size_t vertices = node->geometry()->elements[0].vertexCount();
    // targets[0] holds the targets of the first element.
    for (const sg::MorphTarget& target : morpher.targets[0]) {
        EXPECT_EQ(target.positions.count(), vertices);
        EXPECT_EQ(target.normals.count(), vertices);
        EXPECT_EQ(target.tangents.count(), vertices);
    }
}

TEST(SceneConverterCorpus, SkinsBindTheirJointsWithInverseBindMatrices) {
    for (const char* model : {"CesiumMan/CesiumMan.gltf", "Fox/Fox.gltf", "SimpleSkin/SimpleSkin.gltf"}) {
        SCOPED_TRACE(model);
        auto asset = test::loadSharedModel(model);
        ASSERT_TRUE(asset.has_value());
        SceneConverter converter(*asset);
        ASSERT_TRUE(converter.defaultScene());
        const Skin& skin = asset->skins[0];
        std::shared_ptr<sg::Node> skinned;
        converter.defaultScene()->rootNode()->walk([&](sg::Node& node) {
            if (node.skinner()) skinned = node.shared_from_this();
        });
        ASSERT_TRUE(skinned);
        const sg::Skinner& skinner = *skinned->skinner();
        // Joints keep the skin's order: joint j is the node named by skin.joints[j].
        ASSERT_EQ(skinner.joints.size(), skin.joints.size());
        for (std::size_t j = 0; j < skin.joints.size(); ++j) {
            // Joints are held weakly, so each must still resolve to a node of the scene.
            auto joint = skinner.joints[j].lock();
            ASSERT_TRUE(joint);
            EXPECT_EQ(joint->name(), asset->nodes[skin.joints[j]].name);
        }
        ASSERT_EQ(skinner.inverseBindMatrices.size(), skin.joints.size());
        // Dereferenced without a check, so each listed model must provide inverse bind matrices.
        auto ibm = readFloats(*asset, *skin.inverseBindMatrices);
        ASSERT_TRUE(ibm.has_value());
        for (std::size_t j = 0; j < skin.joints.size(); ++j)
            for (int k = 0; k < 16; ++k) EXPECT_NEAR(skinner.inverseBindMatrices[j].m[k], (*ibm)[j * 16 + k], 1e-6);
        // Skinned elements carry joints and weights.
        EXPECT_FALSE(skinned->geometry()->elements[0].joints.empty());
        EXPECT_FALSE(skinned->geometry()->elements[0].weights.empty());
    }
}

// The images of the materials, in the order of the scene's walk and slots.
std::vector<std::shared_ptr<const RasterImage>> materialImages(const sg::Scene& scene) {
    std::vector<std::shared_ptr<const RasterImage>> images;
    scene.rootNode()->walk([&](const sg::Node& node) {
        // Nodes without geometry add nothing.
        if (!node.geometry()) return;
        for (const auto& m : node.geometry()->materials) {
            // A fixed slot order makes two conversions of one model list images in the same order.
            // Absent slots are skipped, and a material shared by two nodes contributes its images
            // twice.
            for (const auto* slot : {&m->baseColorTexture, &m->metallicRoughnessTexture, &m->normalTexture,
                                     &m->occlusionTexture, &m->emissiveTexture})
                if (slot->isPresent()) images.push_back(slot->image);
        }
    });
    return images;
}

TEST(SceneConverterCorpus, ImagesFromBufferViewsAndDataUrisMatchTheFiles) {
    // Each variant stores its images differently (buffer views, data URIs, a file name with
    // blanks) and must decode to the same pixels as its original.
    const std::pair<const char*, const char*> pairs[] = {
        {"TextureTransformTest-bufferview-images/TextureTransformTest.gltf", "TextureTransformTest/TextureTransformTest.gltf"},
        {"CesiumMan-embedded/CesiumMan.gltf", "CesiumMan/CesiumMan.gltf"},
        {"Duck-blank-names/Duck with blanks.gltf", "Duck/Duck.gltf"},
    };
    for (const auto& [variant, original] : pairs) {
        SCOPED_TRACE(variant);
        const auto a = convertModel(variant);
        const auto b = convertModel(original);
        ASSERT_TRUE(a && b);
        const auto imagesA = materialImages(*a), imagesB = materialImages(*b);
        ASSERT_EQ(imagesA.size(), imagesB.size());
        ASSERT_FALSE(imagesA.empty());
        for (std::size_t i = 0; i < imagesA.size(); ++i) {
            EXPECT_EQ(imagesA[i]->width, imagesB[i]->width);
            EXPECT_EQ(imagesA[i]->height, imagesB[i]->height);
            // Comparing with == inside EXPECT_TRUE reports only the image index on failure, not
            // whole pixel arrays.
            EXPECT_TRUE(imagesA[i]->pixels == imagesB[i]->pixels) << "image " << i;
        }
    }
    // The JPEG of CesiumMan: 1024 x 1024, and the corner pixel is opaque.
    const auto man = convertModel("CesiumMan/CesiumMan.gltf");
    const auto images = materialImages(*man);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->width, 1024u);
    // pixel() gives four bytes per pixel, and byte 3 is alpha.
    EXPECT_EQ(images[0]->pixel(0, 0)[3], 255);
}

TEST(SceneConverterCorpus, SpecularGlossinessModelGetsBakedTextures) {
    const auto scene = convertModel("SpecGlossVsMetalRough/SpecGlossVsMetalRough.gltf");
    ASSERT_TRUE(scene);
    // Keyed by name: when several materials share a name, the last one walked is kept.
    std::map<std::string, std::shared_ptr<sg::Material>> materials;
    scene->rootNode()->walk([&](const sg::Node& node) {
        if (node.geometry())
            for (const auto& m : node.geometry()->materials) materials[m->name] = m;
    });
    ASSERT_TRUE(materials.count("BottleMat_SpecGloss") && materials.count("Label Material SpecGloss"));
    const sg::Material& bottle = *materials["BottleMat_SpecGloss"];
    ASSERT_TRUE(bottle.baseColorTexture.isPresent());
    ASSERT_TRUE(bottle.metallicRoughnessTexture.isPresent());
    // Base colour is sRGB-encoded, while the baked metallic-roughness texture is linear.
    EXPECT_TRUE(bottle.baseColorTexture.sRGB);
    EXPECT_FALSE(bottle.metallicRoughnessTexture.sRGB);
    EXPECT_EQ(bottle.baseColorTexture.image->width, 2048u);
    EXPECT_EQ(bottle.metallicFactor, 1.0);  // the factors are baked into the texture
    // The metal-rough twin of the same bottle: the baked roughness is close to the
    // authored one on average (both describe one object).
    const sg::Material& twin = *materials["BottleMat_MR"];
    ASSERT_TRUE(twin.metallicRoughnessTexture.isPresent());
    double baked = 0, authored = 0;
    const auto& bakedPixels = bottle.metallicRoughnessTexture.image->pixels;
    const auto& authoredPixels = twin.metallicRoughnessTexture.image->pixels;
    ASSERT_EQ(bakedPixels.size(), authoredPixels.size());
    // Starting at byte 1 and stepping by 4 sums the green channel, which holds roughness. Both
    // images must have the same size, as asserted above.
    for (std::size_t i = 1; i < bakedPixels.size(); i += 4) baked += bakedPixels[i], authored += authoredPixels[i];
    // The sums must agree within 25%: a baked sum of 0.8 times the authored one passes, 0.7 times
    // fails.
    EXPECT_NEAR(baked / authored, 1.0, 0.25);

    // No specular (0) and no glossiness: a fully rough dielectric whose base colour is the
    // diffuse texture scaled by 1 / 0.96.
    const sg::Material& label = *materials["Label Material SpecGloss"];
    ASSERT_TRUE(label.metallicRoughnessTexture.isPresent());
    // An interior pixel of the baked texture.
    const std::uint8_t* mr = label.metallicRoughnessTexture.image->pixel(10, 10);
    // Green 255 is full roughness and blue 0 is no metal, as expected for a material with no
    // glossiness and no specular.
    EXPECT_EQ(mr[1], 255);
    EXPECT_EQ(mr[2], 0);
}

}  // namespace
}  // namespace orvalis::gltf
