// Playing a scene's animations: the names a menu shows, and one animation at a time under
// one key, repeating for ever.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene-core/AnimationPlayback.h"

namespace orvalis {
namespace {

using scenegraph::Animation;
using scenegraph::AnimationPlayer;
using scenegraph::Node;

std::shared_ptr<AnimationPlayer> player(const std::string& name) {
    auto animation = std::make_shared<Animation>();
    animation->name = name;
    animation->usesSceneTimeBase = true;
    animation->repeatCount = 1;
    auto result = std::make_shared<AnimationPlayer>(animation);
    result->speed = 3;
    result->paused = true;
    return result;
}

TEST(AnimationPlaybackTest, NamesAreTrimmedAndBlankOrMissingOnesNumbered) {
    const std::vector<std::shared_ptr<AnimationPlayer>> players{player(" Walk\n"), player(" \t "), nullptr,
                                                                player("\t\xC2\xA0Run \xE3\x80\x80"),
                                                                player("a b")};
    EXPECT_EQ(AnimationPlayback::displayNames(players),
              (std::vector<std::string>{"Walk", "Animation 2", "Animation 3", "Run", "a b"}));
    EXPECT_EQ(AnimationPlayback::displayName("", 9), "Animation 10");
    EXPECT_TRUE(AnimationPlayback::displayNames({}).empty());
}

TEST(AnimationPlaybackTest, ReplaceStartsOnePlayerForEverUnderTheKey) {
    auto root = Node::make("root");
    const auto first = player("first");
    const auto second = player("second");

    EXPECT_TRUE(AnimationPlayback::replace(*root, "selected", first));
    EXPECT_EQ(root->animationPlayer("selected"), first);
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FALSE(first->animation()->usesSceneTimeBase);
    EXPECT_EQ(first->animation()->repeatCount, std::numeric_limits<double>::max());
    EXPECT_EQ(first->speed, 1);
    EXPECT_FALSE(first->paused);

    EXPECT_TRUE(AnimationPlayback::replace(*root, "selected", second));
    EXPECT_EQ(root->animationPlayer("selected"), second);
    EXPECT_EQ(root->animationKeys(), std::vector<std::string>{"selected"});

    // The same player again starts from the beginning under the same key.
    second->stop();
    EXPECT_TRUE(AnimationPlayback::replace(*root, "selected", second));
    EXPECT_EQ(root->animationPlayer("selected"), second);
    EXPECT_TRUE(second->isPlaying());

    // A missing player takes the old one off and starts nothing.
    EXPECT_FALSE(AnimationPlayback::replace(*root, "selected", nullptr));
    EXPECT_EQ(root->animationPlayer("selected"), nullptr);
}

}  // namespace
}  // namespace orvalis
