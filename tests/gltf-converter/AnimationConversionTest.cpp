// Animations: players sampled at chosen times give the documents' keyframe values (read
// from the files with an independent script and written down here), LINEAR rotations are
// slerped between keys, CUBICSPLINE and STEP keys follow their definitions (a fixture built
// here), and a player added to its scene drives the nodes.

#include <gtest/gtest.h>

#include <cmath>

#include "ConverterTestSupport.h"
#include "platform/gltf/SceneConverter.h"
#include "support/TestSupport.h"

namespace orvalis::gltf {
namespace {

namespace sg = orvalis::scenegraph;

const sg::AnimationChannel* findChannel(const sg::AnimationPlayer& player, const sg::Node* node, sg::AnimationPath path) {
    for (const sg::AnimationChannel& channel : player.animation()->channels) {
        if (channel.target.lock().get() == node && channel.path == path) return &channel;
    }
    return nullptr;
}

sg::AnimationPath pathNamed(const std::string& name) {
    if (name == "translation") return sg::AnimationPath::Translation;
    if (name == "rotation") return sg::AnimationPath::Rotation;
    if (name == "scale") return sg::AnimationPath::Scale;
    return sg::AnimationPath::Weights;
}

struct SampleCase {
    const char* model;
    std::size_t animation;
    std::size_t node;  // index in the document
    const char* path;
    double time;
    std::vector<double> expected;
};

// Values at key times are the document's keys (rotations normalized); between keys they
// are linear interpolation, or slerp for rotations, computed by the script as well.
const SampleCase kCases[] = {
    {"AnimatedMorphCube/AnimatedMorphCube.gltf", 0, 0, "weights", 1.0000003576278687, {0.6835939884185791, 0.0}},
    {"AnimatedMorphCube/AnimatedMorphCube.gltf", 0, 0, "weights", 2.0166661143302917, {0.7920730710029602, 0.207926943898201}},
    {"CesiumMilkTruck/CesiumMilkTruck.gltf", 0, 4, "rotation", 0.29166701436042786, {-0.0, -0.0, 0.7180290861434823, -0.6960130971842095}},
    {"CesiumMilkTruck/CesiumMilkTruck.gltf", 0, 2, "rotation", 0.5104167461395264, {-0.0, -0.0, 0.9723846855714702, -0.23338385391040484}},
    {"SimpleSkin/SimpleSkin.gltf", 0, 2, "rotation", 0.5, {0.0, 0.0, 0.382910963179856, 0.9237852533336278}},
    {"SimpleSkin/SimpleSkin.gltf", 0, 2, "rotation", 0.75, {0.0, 0.0, 0.5556726201923251, 0.8314011902617149}},
    {"CesiumMan/CesiumMan.gltf", 0, 2, "translation", 0.41666701436042786, {1.02445003591356e-08, -0.021296419203281403, 0.6867901086807251}},
    {"CesiumMan/CesiumMan.gltf", 0, 2, "translation", 0.854166567325592, {1.024454499010119e-08, -0.025000110268592834, 0.643835037946701}},
    {"Fox/Fox.gltf", 1, 8, "rotation", 0.2083333283662796, {0.0006825141540513868, 0.004587185057608152, -0.3047469227856145, 0.952422072906952}},
    {"Fox/Fox.gltf", 2, 11, "rotation", 0.1458333358168602, {0.0016345380190384876, 0.026994880138064097, -0.2081949874393834, 0.9777133792359144}},
    {"Fox/Fox.gltf", 0, 7, "rotation", 1.6791666507720948, {-0.010906031930485532, 0.03425426258388113, 0.3031830779339806, 0.9522540234710712}},
    {"Fox-meshopt/Fox.gltf", 1, 8, "rotation", 0.2083333283662796, {0.0006825141540513868, 0.004587185057608152, -0.3047469227856145, 0.952422072906952}},
};

TEST(AnimationConversion, PlayersGiveTheDocumentsKeyframeValues) {
    for (const SampleCase& c : kCases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.path + " at " + std::to_string(c.time));
        auto asset = test::loadSharedModel(c.model);
        ASSERT_TRUE(asset.has_value());
        SceneConverter converter(*asset);
        ASSERT_TRUE(converter.defaultScene());
        ASSERT_LT(c.animation, converter.animations().size());
        // Fox-meshopt adds a node, so nodes are found by the name of the original's node.
        auto node = test::findNode(*converter.defaultScene(),
                                   std::string(c.model).starts_with("Fox-meshopt") ? "b_Head_05" : asset->nodes[c.node].name);
        ASSERT_TRUE(node);
        const sg::AnimationChannel* channel = findChannel(*converter.animations()[c.animation], node.get(), pathNamed(c.path));
        ASSERT_NE(channel, nullptr);
        const std::vector<double> value = channel->sample(c.time);
        ASSERT_EQ(value.size(), c.expected.size());
        // Quantized rotations (meshopt) are accurate to a few thousandths.
        const double tolerance = std::string(c.model).starts_with("Fox-meshopt") ? 5e-3 : 1e-5;
        for (std::size_t i = 0; i < value.size(); ++i) EXPECT_NEAR(value[i], c.expected[i], tolerance) << i;
    }
}

TEST(AnimationConversion, AddedPlayerDrivesTheTruckWheels) {
    auto asset = test::loadSharedModel("CesiumMilkTruck/CesiumMilkTruck.gltf");
    ASSERT_TRUE(asset.has_value());
    SceneConverter converter(*asset);
    auto scene = converter.defaultScene();
    ASSERT_TRUE(scene);
    ASSERT_EQ(converter.animations().size(), 1u);
    EXPECT_EQ(converter.animations()[0]->name(), "");  // the document names no animation
    EXPECT_NEAR(converter.animations()[0]->animation()->duration, 1.25, 1e-6);
    auto wheel = test::findNode(*scene, asset->nodes[4].name);
    ASSERT_TRUE(wheel);

    auto player = converter.animations()[0];
    scene->rootNode()->addAnimationPlayer(player, "wheels");
    player->play();
    scene->applyAnimations(10.0);  // the player's time 0
    scene->applyAnimations(10.0 + 0.29166701436042786);
    const sg::Quat q = wheel->presentationOrientation();
    EXPECT_NEAR(q.z, 0.7180290861434823, 1e-5);
    EXPECT_NEAR(q.w, -0.6960130971842095, 1e-5);
    // The model value stays the node's own.
    EXPECT_NEAR(wheel->orientation().w, asset->nodes[4].rotation[3], 1e-9);
}

// A triangle with two morph targets on "Morphed" (mesh weights) and "Weighted" (node
// weights), and "Mover" animated by CUBICSPLINE translation, STEP scale and CUBICSPLINE
// weights on "Morphed"; a second, unnamed animation.
std::string animationFixture() {
    std::vector<float> data = {
        0, 0, 0, 1, 0, 0, 0, 1, 0,  // positions
        0, 0, 1, 0, 0, 1, 0, 0, 1,  // target 0
        1, 0, 0, 1, 0, 0, 1, 0, 0,  // target 1
        0, 2,                       // cubic times
        // cubic translation: in, value, out per key
        0, 0, 0, 0, 0, 0, 3, 0, 0,
        0, 0, 0, 4, 0, 0, 0, 0, 0,
        // cubic weights (two per group)
        0, 0, 0, 0, 1, -1,
        0, 0, 1, 1, 0, 0,
        0, 1,                       // step times
        1, 1, 1, 2, 2, 2,           // step scales
    };
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1,2]}],
      "nodes":[{"name":"Morphed","mesh":0},{"name":"Mover"},{"name":"Weighted","mesh":0,"weights":[0.75,0.1]}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"targets":[{"POSITION":1},{"POSITION":2}]}],
                 "weights":[0.25,0.5]}],
      "buffers":[{"byteLength":268,"uri":")" + test::floatBufferUri(data) + R"("}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":108},{"buffer":0,"byteOffset":108,"byteLength":160}],
      "accessors":[
        {"bufferView":0,"byteOffset":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
        {"bufferView":0,"byteOffset":36,"componentType":5126,"count":3,"type":"VEC3"},
        {"bufferView":0,"byteOffset":72,"componentType":5126,"count":3,"type":"VEC3"},
        {"bufferView":1,"byteOffset":0,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[2]},
        {"bufferView":1,"byteOffset":8,"componentType":5126,"count":6,"type":"VEC3"},
        {"bufferView":1,"byteOffset":80,"componentType":5126,"count":12,"type":"SCALAR"},
        {"bufferView":1,"byteOffset":128,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},
        {"bufferView":1,"byteOffset":136,"componentType":5126,"count":2,"type":"VEC3"}],
      "animations":[
        {"name":"Move","samplers":[{"input":3,"output":4,"interpolation":"CUBICSPLINE"},
                                    {"input":6,"output":7,"interpolation":"STEP"},
                                    {"input":3,"output":5,"interpolation":"CUBICSPLINE"}],
         "channels":[{"sampler":0,"target":{"node":1,"path":"translation"}},
                     {"sampler":1,"target":{"node":1,"path":"scale"}},
                     {"sampler":2,"target":{"node":0,"path":"weights"}}]},
        {"samplers":[{"input":6,"output":7}],"channels":[{"sampler":0,"target":{"node":1,"path":"scale"}}]}]})";
}

TEST(AnimationConversion, CubicSplineAndStepKeysFollowTheirDefinitions) {
    const Asset asset = test::parseDocument(animationFixture());
    SceneConverter converter(asset);
    auto scene = converter.defaultScene();
    ASSERT_TRUE(scene);
    ASSERT_EQ(converter.animations().size(), 2u);
    EXPECT_EQ(converter.animations()[0]->name(), "Move");
    EXPECT_EQ(converter.animations()[1]->name(), "");
    EXPECT_DOUBLE_EQ(converter.animations()[0]->animation()->duration, 2.0);

    auto mover = test::findNode(*scene, "Mover");
    auto morphed = test::findNode(*scene, "Morphed");
    const auto& move = *converter.animations()[0];
    const sg::AnimationChannel* translation = findChannel(move, mover.get(), sg::AnimationPath::Translation);
    const sg::AnimationChannel* scale = findChannel(move, mover.get(), sg::AnimationPath::Scale);
    const sg::AnimationChannel* weights = findChannel(move, morphed.get(), sg::AnimationPath::Weights);
    ASSERT_TRUE(translation && scale && weights);
    EXPECT_EQ(translation->interpolation, sg::Interpolation::CubicSpline);
    EXPECT_EQ(weights->componentCount, 2);

    // Hermite basis over a key interval of 2 s: p0 = 0, out-tangent 3, p1 = 4, in-tangent 0.
    struct Case {
        double time, x;
    };
    for (const Case& c : {Case{0, 0}, Case{0.5, 1.46875}, Case{1, 2.75}, Case{2, 4}, Case{3, 4}}) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(translation->sample(c.time)[0], c.x, 1e-9);
    }
    // Weights: out-tangents (1, -1) at the first key, values (1, 1) at the second.
    const std::vector<double> w = weights->sample(1.0);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NEAR(w[0], 0.75, 1e-9);
    EXPECT_NEAR(w[1], 0.25, 1e-9);
    // STEP holds each key until the next.
    EXPECT_DOUBLE_EQ(scale->sample(0.99)[0], 1.0);
    EXPECT_DOUBLE_EQ(scale->sample(1.0)[0], 2.0);
    // The unnamed animation's LINEAR scale.
    const sg::AnimationChannel* linear =
        findChannel(*converter.animations()[1], mover.get(), sg::AnimationPath::Scale);
    ASSERT_TRUE(linear);
    EXPECT_DOUBLE_EQ(linear->sample(0.5)[1], 1.5);

    // Default weights: the mesh's, unless the node gives its own.
    ASSERT_TRUE(morphed->morpher());
    EXPECT_EQ(morphed->morpher()->weights, (std::vector<double>{0.25, 0.5}));
    auto weighted = test::findNode(*scene, "Weighted");
    ASSERT_TRUE(weighted->morpher());
    EXPECT_NEAR(weighted->morpher()->weights[0], 0.75, 1e-7);
    EXPECT_NEAR(weighted->morpher()->weights[1], 0.1, 1e-7);
    // The geometry is shared, the morphers are not.
    EXPECT_EQ(weighted->geometry(), morphed->geometry());
    EXPECT_NE(weighted->morpher(), morphed->morpher());

    // Played in the scene, the animation moves the node and the weights.
    auto player = converter.animations()[0];
    scene->rootNode()->addAnimationPlayer(player, "move");
    player->play();
    scene->applyAnimations(5.0);
    scene->applyAnimations(6.0);
    EXPECT_NEAR(mover->presentationPosition().x, 2.75, 1e-9);
    EXPECT_DOUBLE_EQ(mover->presentationScale().y, 2.0);
    EXPECT_NEAR(morphed->morpher()->presentationWeights()[0], 0.75, 1e-9);
    EXPECT_EQ(morphed->morpher()->weights, (std::vector<double>{0.25, 0.5}));
}

}  // namespace
}  // namespace orvalis::gltf
