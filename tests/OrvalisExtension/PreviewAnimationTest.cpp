// The first animation plays at once; a menu offers the others when there are two or more.
#include <gtest/gtest.h>

#include <QMenu>

#include "PreviewTestSupport.h"

namespace orvalis::test {
namespace {

// The menu's item titles in order, as standard strings for comparison.
std::vector<std::string> menuTitles(const AnimationSelectorHostView& host) {
    std::vector<std::string> titles;
    for (QAction* action : host.menu()->actions()) titles.push_back(action->text().toStdString());
    return titles;
}

// The item numbers that show the check mark.
std::vector<int> checkedItems(const AnimationSelectorHostView& host) {
    // The check mark is read from an item's icon rather than from Qt's checkable state, so any
    // item that has an icon counts as checked.
    std::vector<int> checked;
    const auto actions = host.menu()->actions();
    for (int i = 0; i < actions.size(); ++i)
        if (!actions[i]->icon().isNull()) checked.push_back(i);
    return checked;
}

// The three models cover no animations, one animation and several. The same controller shows each
// model in turn, so after the loop the Fox menu is the one left shown.
TEST_F(PreviewTest, TheMenuShowsForTwoOrMoreAnimationsWithTheFirstPlaying) {
    struct Case {
        const char* model;
        std::size_t animations;
        bool menu;
    };
    for (const Case& c : {Case{"Box", 0, false}, Case{"AnimatedMorphCube", 1, false}, Case{"Fox", 3, true}}) {
        SCOPED_TRACE(c.model);
        settle({show(modelPath(c.model))});
        ASSERT_EQ(controller->allGLTFAnimations.size(), c.animations);
        const auto& host = *controller->animationSelectorHostView;
        EXPECT_EQ(host.isVisible(), c.menu);
        const auto scene = controller->scnView->scene();
        EXPECT_FALSE(scene->isPaused());
        const auto playing = scene->rootNode()->animationPlayer(controller->selectedAnimationKey);
        // With no animations, nothing plays and no current key is set, so the remaining checks are
        // skipped for this case.
        if (c.animations == 0) {
            EXPECT_FALSE(playing);
            EXPECT_FALSE(controller->currentAnimationKey);
            continue;
        }
        ASSERT_TRUE(playing);
        EXPECT_EQ(playing, controller->allGLTFAnimations[0]);
        EXPECT_TRUE(playing->isPlaying());
        // The animation runs on its own time base. Its repeat count is the largest finite double.
        EXPECT_FALSE(playing->animation()->usesSceneTimeBase);
        EXPECT_EQ(playing->animation()->repeatCount, 1.7976931348623157e308);
        EXPECT_EQ(controller->currentAnimationIndex, 0);
        EXPECT_EQ(controller->currentAnimationKey, controller->selectedAnimationKey);
        // The root node holds only one animation key, so starting an animation replaces the one
        // before it.
        EXPECT_EQ(scene->rootNode()->animationKeys().size(), 1u);
    }
    // Fox is shown last: its menu.
    const auto& host = *controller->animationSelectorHostView;
    EXPECT_EQ(menuTitles(host), (std::vector<std::string>{"Survey", "Walk", "Run"}));
    EXPECT_EQ(checkedItems(host), std::vector<int>{0});
    EXPECT_EQ(host.button()->toolTip(), "Animations");
    EXPECT_EQ(host.button()->accessibleName(), "Animations");
    EXPECT_EQ(host.button()->width(), 36);
    EXPECT_EQ(host.pos(), QPoint(12, 12));
    EXPECT_EQ(host.parentWidget(), controller->scnView);
}

TEST_F(PreviewTest, ChoosingAnItemPlaysThatAnimationAloneUnderTheOneKey) {
    settle({show(modelPath("Fox"))});
    const auto scene = controller->scnView->scene();
    auto& host = *controller->animationSelectorHostView;
    // Item 2 is Fox's third animation, "Run".
    host.menu()->actions()[2]->trigger();
    EXPECT_EQ(controller->currentAnimationIndex, 2);
    EXPECT_EQ(scene->rootNode()->animationPlayer(controller->selectedAnimationKey), controller->allGLTFAnimations[2]);
    EXPECT_EQ(scene->rootNode()->animationKeys().size(), 1u);
    EXPECT_EQ(checkedItems(host), std::vector<int>{2});
    // The replaced players are removed on the next event-loop turn, so the test waits before going
    // on.
    QTest::qWait(20);  // the replaced items go on the next turn

    // The playing one again: removed and started anew under the same key.
    const auto run = controller->allGLTFAnimations[2];
    // The test waits until Run has advanced, so that the restart shows as elapsed time going back
    // to 0.
    ASSERT_TRUE(waitFor([&] { return run->elapsed() > 0.05; }));
    host.menu()->actions()[2]->trigger();
    EXPECT_EQ(scene->rootNode()->animationPlayer(controller->selectedAnimationKey), run);
    EXPECT_EQ(run->elapsed(), 0);
    EXPECT_TRUE(run->isPlaying());
    EXPECT_EQ(checkedItems(host), std::vector<int>{2});

    // An index beyond the list only unpauses the scene.
    scene->setPaused(true);
    // Index 7 is past Fox's three animations.
    controller->playAnimation(7, scene);
    EXPECT_FALSE(scene->isPaused());
    EXPECT_EQ(controller->currentAnimationIndex, 2);
}

TEST_F(PreviewTest, TitlesAreTrimmedAndBlankOnesNumbered) {
    // view() builds the view, so the selector exists before the animations are set by hand.
    controller->view();
    const auto named = [](const char* name) {
        auto animation = std::make_shared<scenegraph::Animation>();
        animation->name = name;
        return std::make_shared<scenegraph::AnimationPlayer>(animation);
    };
    // Leading and trailing whitespace is trimmed. Blank or whitespace-only names get "Animation
    // N", where N is the one-based position, and non-Latin names stay as they are.
    controller->allGLTFAnimations = {named("  Walk\n"), named(" \t\n "), named(""), named("动画")};
    controller->currentAnimationIndex = 1;
    controller->refreshAnimationSelector();
    const auto& host = *controller->animationSelectorHostView;
    EXPECT_EQ(menuTitles(host), (std::vector<std::string>{"Walk", "Animation 2", "Animation 3", "动画"}));
    EXPECT_EQ(host.rootView().selectedIndex, 1);
    EXPECT_EQ(checkedItems(host), std::vector<int>{1});
}

TEST_F(PreviewTest, TheMenusActionDoesNothingWithoutAShownScene) {
    controller->view();
    auto animation = std::make_shared<scenegraph::Animation>();
    controller->allGLTFAnimations = {std::make_shared<scenegraph::AnimationPlayer>(animation),
                                     std::make_shared<scenegraph::AnimationPlayer>(animation)};
    controller->refreshAnimationSelector();
    // No scene is shown, so triggering an item changes neither the index nor the key.
    controller->animationSelectorHostView->menu()->actions()[1]->trigger();
    EXPECT_EQ(controller->currentAnimationIndex, 0);
    EXPECT_FALSE(controller->currentAnimationKey);
}

}  // namespace
}  // namespace orvalis::test
