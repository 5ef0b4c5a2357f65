/*
 * Tests AnimationChannel sampling for step, linear, spherical and cubic-spline keys and for short
 * or empty data, then tests AnimationPlayer as driven by Scene::applyAnimations. The player tests
 * all share AnimatedScene: a node at y 5 whose animation moves x from 0 to 10 over 2 seconds, so
 * the expected x at any animation time is five times that time. The call order matters: a player
 * is added to a node, play() is called, and the first applyAnimations after play fixes the
 * player's time zero. Time, speed, pausing, repeats, removal with a fade, and isAnimating are then
 * read back through the node's presentation values, while its model values stay unchanged.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "TestMath.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::scenegraph {
namespace {


// Builds a channel from flat key data. values holds componentCount floats per key, or three groups
// per key (in-tangent, value, out-tangent) for CubicSpline. The sampling tests pass a null target
// because they only call sample().
AnimationChannel channel(std::shared_ptr<Node> target, AnimationPath path, Interpolation interpolation,
                         std::vector<float> times, std::vector<float> values, int components) {
    AnimationChannel c;
    c.target = target;
    c.path = path;
    c.interpolation = interpolation;
    c.times = std::move(times);
    c.values = std::move(values);
    c.componentCount = components;
    return c;
}

// ---- sampling --------------------------------------------------------------------------

TEST(AnimationSamplingTest, StepAndLinearTranslation) {
    // Three keys at times 1, 2 and 4, with three components each. For the linear row at t = 3: it
    // lies halfway between (10,0,0) at time 2 and (10,20,0) at time 4, giving (10,10,0). Step
    // keeps the earlier key's value until the next key time is reached.
    const std::vector<float> times{1, 2, 4};
    const std::vector<float> values{0, 0, 0, 10, 0, 0, 10, 20, 0};
    const auto step = channel(nullptr, AnimationPath::Translation, Interpolation::Step, times, values, 3);
    const auto linear = channel(nullptr, AnimationPath::Translation, Interpolation::Linear, times, values, 3);
    const struct {
        double t;
        std::vector<double> step, linear;
    } cases[] = {
        {0.0, {0, 0, 0}, {0, 0, 0}},     // before the first key: the first value
        {1.0, {0, 0, 0}, {0, 0, 0}},
        {1.5, {0, 0, 0}, {5, 0, 0}},
        {2.0, {10, 0, 0}, {10, 0, 0}},
        {3.0, {10, 0, 0}, {10, 10, 0}},
        {3.999, {10, 0, 0}, {10, 19.99, 0}},
        {9.0, {10, 20, 0}, {10, 20, 0}},  // after the last key: the last value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto s = step.sample(c.t);
        const auto l = linear.sample(c.t);
        ASSERT_EQ(s.size(), 3u);
        ASSERT_EQ(l.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s[i], c.step[i], 1e-4);
            EXPECT_NEAR(l[i], c.linear[i], 1e-4);
        }
    }
}

TEST(AnimationSamplingTest, LinearRotationIsSlerpNotComponentLerp) {
    const Quat a = Quat::identity();
    const Quat b = Quat::fromAxisAngle({0, 0, 1}, std::numbers::pi * 0.9);
    const auto c = channel(nullptr, AnimationPath::Rotation, Interpolation::Linear, {0, 1},
                           {float(a.x), float(a.y), float(a.z), float(a.w), float(b.x), float(b.y), float(b.z),
                            float(b.w)},
                           4);
    // A component-wise lerp of the quaternions would not turn the angle evenly. Slerp at t = 0.5
    // must give exactly 0.45π about z.
    for (const double t : {0.1, 0.25, 0.5, 0.8}) {
        const auto v = c.sample(t);
        ASSERT_EQ(v.size(), 4u);
        // Constant angular speed: the angle grows linearly with t.
        expectSameRotation(Quat{v[0], v[1], v[2], v[3]}, Quat::fromAxisAngle({0, 0, 1}, std::numbers::pi * 0.9 * t), 1e-6);
    }
}

TEST(AnimationSamplingTest, CubicSplineUsesValuesAndScaledTangents) {
    // One component; keys at 0 and 2 with values 0 and 1, out-tangent of key 0 = 3,
    // in-tangent of key 1 = -1. Layout per key: in-tangent, value, out-tangent.
    const auto c = channel(nullptr, AnimationPath::Weights, Interpolation::CubicSpline, {0, 2},
                           {9, 0, 3, -1, 1, 9}, 1);
    // The reference Hermite curve over the span from 0 to 2 uses p0 = 0, m0 = 3, p1 = 1 and m1 =
    // -1. Each tangent is multiplied by the key interval of 2 before it is weighted.
    auto hermite = [](double s) {
        const double span = 2, s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * 0 + (s3 - 2 * s2 + s) * span * 3 + (-2 * s3 + 3 * s2) * 1 +
               (s3 - s2) * span * -1;
    };
    for (const double t : {0.0, 0.5, 1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(t);
        const auto v = c.sample(t);
        ASSERT_EQ(v.size(), 1u);
        // Clamping t to 2 makes the t = 3 row expect the last key's value of 1.
        EXPECT_NEAR(v[0], hermite(std::min(t, 2.0) / 2), 1e-6);
    }
    EXPECT_NEAR(c.sample(1.0)[0], 1.5, 1e-6);  // 0.125 * 2 * 3 + 0.5 * 1 - 0.125 * 2 * -1
}

TEST(AnimationSamplingTest, CubicSplineRotationComesOutNormalized) {
    // There are twelve floats per key: zero in-tangent, value, and zero out-tangent. The values
    // are the identity and (0,0,1,0). At s = 0.5 the plain Hermite blend is (0,0,0.5,0.5), whose
    // length is about 0.707, so the sampler must renormalise the result.
    const auto c = channel(nullptr, AnimationPath::Rotation, Interpolation::CubicSpline, {0, 1},
                           {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  //
                            0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
                           4);
    const auto v = c.sample(0.5);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]), 1.0, 1e-9);
}

TEST(AnimationSamplingTest, ShortOrEmptyDataGivesNothingOrTheUsableKeys) {
    EXPECT_TRUE(channel(nullptr, AnimationPath::Scale, Interpolation::Linear, {}, {}, 3).sample(0).empty());
    // Two times but values for one key: the one key is used.
    const auto v = channel(nullptr, AnimationPath::Scale, Interpolation::Linear, {0, 1}, {2, 2, 2, 5}, 3).sample(0.5);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], 2);
}

// ---- players ---------------------------------------------------------------------------

struct AnimatedScene {
    Scene scene;
    std::shared_ptr<Node> mover = Node::make("mover");
    std::shared_ptr<Animation> animation = std::make_shared<Animation>();
    std::shared_ptr<AnimationPlayer> player;

    AnimatedScene() {
        EXPECT_TRUE(scene.rootNode()->addChild(mover).has_value());
        // Sets the model y to 5 while the channel writes y = 0. A y of 5 in the presentation
        // therefore shows that no player is affecting the node.
        mover->setPosition({0, 5, 0});  // the node's own value
        // x goes 0 -> 10 over 2 seconds.
        animation->channels.push_back(
            channel(mover, AnimationPath::Translation, Interpolation::Linear, {0, 2}, {0, 0, 0, 10, 0, 0}, 3));
        // Sets the duration from the last key time, here 2. The test at 251 checks this value.
        animation->computeDuration();
        player = std::make_shared<AnimationPlayer>(animation);
    }
    // Advances every player to scene time t and reads the presentation position. This is the value
    // being drawn, not the model position.
    double xAt(double t) {
        scene.applyAnimations(t);
        return mover->presentationPosition().x;
    }
};

// After play, the evaluation at 100 is local time 0, so 101 gives local time 1 and x = 5. At half
// speed, 101 to 101.5 adds 0.25, giving 1.25 and x = 6.25. The paused span from 101.5 to 105 adds
// nothing. At speed 1, 105 to 105.5 adds 0.5, giving 1.75 and x = 8.75.
TEST(AnimationPlayerTest, OwnClockStartsAtPlayAndRespectsSpeed) {
    AnimatedScene s;
    EXPECT_EQ(s.animation->duration, 2.0);
    s.scene.rootNode()->addAnimationPlayer(s.player, "k");
    EXPECT_EQ(s.xAt(100), 0);                            // not played yet: the node's own value
    EXPECT_EQ(s.mover->presentationPosition().y, 5);
    s.player->play();
    EXPECT_NEAR(s.xAt(100), 0, 1e-9);                    // first evaluation after play is time 0
    EXPECT_NEAR(s.xAt(101), 5, 1e-9);
    s.player->speed = 0.5;
    EXPECT_NEAR(s.xAt(101.5), 6.25, 1e-9);
    s.player->paused = true;
    EXPECT_NEAR(s.xAt(105), 6.25, 1e-9);                 // holds pose and clock
    s.player->paused = false;
    s.player->speed = 1;
    EXPECT_NEAR(s.xAt(105.5), 8.75, 1e-9);
    EXPECT_EQ(s.mover->position(), (Vec3{0, 5, 0}));     // the model value is untouched
}

// With repeatCount 2 the total length is 4 s. At 2.5 the local time is 0.5 and at 3.9 it is 1.9.
// After 4 the player has finished. With repeatForever, (1e6 + 1) mod 2 = 1 gives x = 5. With
// repeatCount 0, 2.5 is past the single 2 s run.
TEST(AnimationPlayerTest, RepeatCountEndsOrLoopsForever) {
    AnimatedScene s;
    s.animation->repeatCount = 2;
    s.scene.rootNode()->addAnimationPlayer(s.player, "k");
    s.player->play();
    s.xAt(0);
    EXPECT_NEAR(s.xAt(2.5), 2.5, 1e-9);  // second run
    EXPECT_NEAR(s.xAt(3.9), 9.5, 1e-9);
    EXPECT_NEAR(s.xAt(4.1), 0, 1e-9);    // done: back to the node's own value
    EXPECT_EQ(s.mover->presentationPosition().y, 5);

    s.animation->repeatCount = Animation::repeatForever;
    s.player->play();
    s.xAt(0);
    EXPECT_NEAR(s.xAt(1e6 + 1), 5, 1e-6);
    s.animation->repeatCount = 0;  // plays once
    s.player->play();
    s.xAt(0);
    EXPECT_NEAR(s.xAt(1.5), 7.5, 1e-9);
    EXPECT_NEAR(s.xAt(2.5), 0, 1e-9);
}

// The animation time is the scene time modulo the duration rather than a clock started by play().
// So 3.0 maps to 1.0, giving x = 5, and an earlier scene time is allowed.
TEST(AnimationPlayerTest, SceneTimeBaseFollowsTheSceneTime) {
    AnimatedScene s;
    s.animation->usesSceneTimeBase = true;
    s.animation->repeatCount = Animation::repeatForever;
    s.scene.rootNode()->addAnimationPlayer(s.player, "k");
    s.player->play();
    EXPECT_NEAR(s.xAt(0.5), 2.5, 1e-9);
    EXPECT_NEAR(s.xAt(0.2), 1.0, 1e-9);  // the scene time may go back (looping)
    EXPECT_NEAR(s.xAt(3.0), 5.0, 1e-9);
    EXPECT_EQ(s.scene.time(), 3.0);
}

// The clock advances only 0.1 between 1 and 1.6, since local time 1.1 gives x = 5.5. The half
// second that ended at the paused evaluation is dropped.
TEST(AnimationPlayerTest, PausedSceneStandsStill) {
    AnimatedScene s;
    s.scene.rootNode()->addAnimationPlayer(s.player, "k");
    s.player->play();
    s.xAt(0);
    EXPECT_NEAR(s.xAt(1), 5, 1e-9);
    s.scene.setPaused(true);
    EXPECT_NEAR(s.xAt(1.5), 5, 1e-9);
    s.scene.setPaused(false);
    EXPECT_NEAR(s.xAt(1.6), 5.5, 1e-9);
}

// With a 1 s fade that starts at the evaluation at 11, the result is the animated x times the
// remaining weight. At 11.5 the local time is 1.5, so x = 7.5 with weight 0.5. At 12 the weight
// reaches 0 and the node's own x of 0 returns. The key leaves the node's key list at once, while
// the player still contributes during the fade.
TEST(AnimationPlayerTest, RemovalBlendsOutToTheNodesOwnValues) {
    AnimatedScene s;
    s.animation->repeatCount = Animation::repeatForever;
    auto root = s.scene.rootNode();
    root->addAnimationPlayer(s.player, "k");
    s.player->play();
    s.xAt(10);
    EXPECT_NEAR(s.xAt(11), 5, 1e-9);
    root->removeAnimation("k", 1.0);
    EXPECT_EQ(root->animationPlayer("k"), nullptr);
    EXPECT_TRUE(root->animationKeys().empty());
    // The fade starts at the next evaluation; the animation keeps running meanwhile.
    EXPECT_NEAR(s.xAt(11), 5, 1e-9);
    EXPECT_NEAR(s.xAt(11.5), 0.5 * 7.5, 1e-9);
    EXPECT_NEAR(s.xAt(11.75), 0.25 * 8.75, 1e-9);
    EXPECT_NEAR(s.xAt(12), 0, 1e-9);
    EXPECT_NEAR(s.xAt(13), 0, 1e-9);

    // Without a blend-out the effect ends at once.
    root->addAnimationPlayer(s.player, "k");
    s.player->play();
    s.xAt(20);
    EXPECT_NEAR(s.xAt(21), 5, 1e-9);
    // A fade duration of 0 ends the player's effect at the next evaluation.
    root->removeAnimation("k", 0);
    EXPECT_NEAR(s.xAt(21.1), 0, 1e-9);
}

// Calling play again restarts the clock, so the evaluation at 1 is time 0. At 1.05 the local time
// is 0.05, giving x = 0.25, with no weight left from the fading copy.
TEST(AnimationPlayerTest, SamePlayerReAddedWhileFadingPlaysFromTheStart) {
    AnimatedScene s;
    s.animation->repeatCount = Animation::repeatForever;
    auto root = s.scene.rootNode();
    root->addAnimationPlayer(s.player, "k");
    s.player->play();
    s.xAt(0);
    s.xAt(1);
    root->removeAnimation("k", 0.1);
    root->addAnimationPlayer(s.player, "k");
    s.player->play();
    // The playing one wins over the one fading out.
    EXPECT_NEAR(s.xAt(1), 0, 1e-9);
    EXPECT_NEAR(s.xAt(1.05), 0.25, 1e-9);
    EXPECT_NEAR(s.xAt(1.5), 2.5, 1e-9);
}

// Whether a view must keep drawing: only while a later time would show something else.
TEST(AnimationPlayerTest, TheSceneAnimatesOnlyWhileAPlayerMovesWithTime) {
    // Each case lists the steps that arrange a fresh AnimatedScene and the isAnimating result it
    // expects. In "removed, faded out", the 0.5 s fade started at 0.2 is over by 0.8. In "all runs
    // played", 2.5 lies past the single 2 s run. In the single-pose case the duration is 0.
    const struct {
        const char* name;
        std::function<void(AnimatedScene&)> arrange;
        bool animating;
    } cases[] = {
        {"no player", [](AnimatedScene&) {}, false},
        {"added, never played", [](AnimatedScene& s) { s.scene.rootNode()->addAnimationPlayer(s.player, "k"); }, false},
        {"played", [](AnimatedScene& s) {
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->play();
             s.xAt(0);
         }, true},
        {"played on a node below the root", [](AnimatedScene& s) {
             s.mover->addAnimationPlayer(s.player, "k");
             s.player->play();
         }, true},
        {"player paused", [](AnimatedScene& s) {
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->play();
             s.player->paused = true;
         }, false},
        {"scene paused", [](AnimatedScene& s) {
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->play();
             s.scene.setPaused(true);
         }, false},
        {"speed 0", [](AnimatedScene& s) {
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->speed = 0;
             s.player->play();
         }, false},
        {"stopped", [](AnimatedScene& s) {
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->play();
             s.player->stop();
         }, false},
        {"all runs played", [](AnimatedScene& s) {
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->play();
             s.xAt(0);
             s.xAt(2.5);
         }, false},
        {"repeats for ever, long after", [](AnimatedScene& s) {
             s.animation->repeatCount = Animation::repeatForever;
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->play();
             s.xAt(0);
             s.xAt(1e6);
         }, true},
        {"a single pose (no duration)", [](AnimatedScene& s) {
             s.animation->channels.front().times = {0};
             s.animation->channels.front().values = {3, 0, 0};
             s.animation->computeDuration();
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->play();
         }, false},
        {"removed, fading out", [](AnimatedScene& s) {
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->play();
             s.xAt(0);
             s.scene.rootNode()->removeAnimation("k", 0.5);
             s.xAt(0.2);
         }, true},
        {"removed, faded out", [](AnimatedScene& s) {
             s.scene.rootNode()->addAnimationPlayer(s.player, "k");
             s.player->play();
             s.xAt(0);
             s.scene.rootNode()->removeAnimation("k", 0.5);
             s.xAt(0.2);
             s.xAt(0.8);
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own scene, so no arrangement carries over to the next case.
        AnimatedScene s;
        c.arrange(s);
        EXPECT_EQ(s.scene.isAnimating(), c.animating);
    }
}

TEST(AnimationPlayerTest, KeysReplaceAndSeveralPlayersRunAtOnce) {
    AnimatedScene s;
    auto root = s.scene.rootNode();
    auto other = std::make_shared<AnimationPlayer>(s.animation);
    root->addAnimationPlayer(s.player, "a");
    root->addAnimationPlayer(other, "b");
    EXPECT_EQ(root->animationKeys(), (std::vector<std::string>{"a", "b"}));
    auto replacement = std::make_shared<AnimationPlayer>(s.animation);
    // Adding a player under an existing key replaces the old player and keeps the key count at 2.
    // s.player is then no longer on the node, so only `other` moves x.
    root->addAnimationPlayer(replacement, "a");
    EXPECT_EQ(root->animationPlayer("a"), replacement);
    EXPECT_EQ(root->animationKeys().size(), 2u);

    // A second animation on another path of the same node plays alongside.
    auto spin = std::make_shared<Animation>();
    const Quat q = Quat::fromAxisAngle({0, 1, 0}, 1.0);
    spin->channels.push_back(channel(s.mover, AnimationPath::Rotation, Interpolation::Step, {0},
                                     {float(q.x), float(q.y), float(q.z), float(q.w)}, 4));
    // A single Step key at time 0 holds q for every time, on the rotation path of the same node.
    auto spinner = std::make_shared<AnimationPlayer>(spin);
    root->addAnimationPlayer(spinner, "spin");
    other->play();
    spinner->play();
    s.xAt(0);
    EXPECT_NEAR(s.xAt(1), 5, 1e-9);
    expectSameRotation(s.mover->presentationOrientation(), q, 1e-6);
    expectNear(s.mover->presentationWorldTransform().translationPart(), {5, 0, 0});  // the channel sets all of x, y, z
}

TEST(AnimationPlayerTest, MorphWeightsAndJointMatricesFollowThePose) {
    Scene scene;
    auto mesh = Node::make("mesh");
    auto joint = Node::make("joint");
    ASSERT_TRUE(scene.rootNode()->addChild(mesh).has_value());
    ASSERT_TRUE(scene.rootNode()->addChild(joint).has_value());
    auto morpher = std::make_shared<Morpher>();
    morpher->weights = {0.5, 0.25};
    mesh->setMorpher(morpher);
    auto skinner = std::make_shared<Skinner>();
    skinner->joints = {joint};
    skinner->inverseBindMatrices = {Mat4::translation({-1, 0, 0})};
    mesh->setSkinner(skinner);

    auto animation = std::make_shared<Animation>();
    animation->channels.push_back(
        channel(mesh, AnimationPath::Weights, Interpolation::Linear, {0, 1}, {0, 0, 1, 1}, 2));
    animation->channels.push_back(
        channel(joint, AnimationPath::Translation, Interpolation::Linear, {0, 1}, {1, 0, 0, 3, 0, 0}, 3));
    animation->computeDuration();
    auto player = std::make_shared<AnimationPlayer>(animation);
    scene.rootNode()->addAnimationPlayer(player, "k");

    // Before play, the presentation weights equal the model weights.
    EXPECT_EQ(morpher->presentationWeights(), (std::vector<double>{0.5, 0.25}));
    player->play();
    scene.applyAnimations(0);
    scene.applyAnimations(0.5);
    // At t = 0.5 the weights channel gives (0.5, 0.5) and the joint reaches x = 2, while the model
    // weights stay as they were set.
    EXPECT_EQ(morpher->presentationWeights(), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(morpher->weights, (std::vector<double>{0.5, 0.25}));
    const auto matrices = skinner->jointMatrices();
    ASSERT_EQ(matrices.size(), 1u);
    expectNear(matrices[0].translationPart(), {1, 0, 0});  // joint at x = 2, bind at x = 1
    // A joint that is gone gives the identity.
    skinner->joints.push_back(std::weak_ptr<Node>());
    EXPECT_EQ(skinner->jointMatrices()[1], Mat4::identity());
}

}  // namespace
}  // namespace orvalis::scenegraph
