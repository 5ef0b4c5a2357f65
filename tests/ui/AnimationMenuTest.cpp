// The animation menu: one item per title with the selected one checked, the select action
// called with the chosen index, and the items made anew only when titles or selection
// change.
#include "platform/ui/AnimationMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <vector>

namespace orvalis::ui {
namespace {

std::vector<std::string> titles(const AnimationMenu& menu) {
    std::vector<std::string> result;
    for (QAction* action : menu.menu()->actions()) result.push_back(action->text().toStdString());
    return result;
}

std::vector<bool> checks(const AnimationMenu& menu) {
    std::vector<bool> result;
    for (QAction* action : menu.menu()->actions()) result.push_back(!action->icon().isNull());
    return result;
}

TEST(AnimationMenuTest, ItemsFollowTitlesAndSelectionAndReportTheChosenIndex) {
    for (const auto label : {AnimationMenu::Label::plain, AnimationMenu::Label::circle}) {
        SCOPED_TRACE(static_cast<int>(label));
        std::vector<std::int64_t> chosen;
        AnimationMenu menu(label, [&](std::int64_t index) { chosen.push_back(index); });
        EXPECT_EQ(menu.button()->objectName(), "animationMenu");
        EXPECT_EQ(menu.button()->toolTip(), "Animations");
        EXPECT_EQ(menu.button()->width(), 36);
        EXPECT_TRUE(menu.menu()->actions().isEmpty());

        EXPECT_TRUE(menu.setItems({"Walk", "Animation 2", "Run"}, 1));
        EXPECT_EQ(titles(menu), (std::vector<std::string>{"Walk", "Animation 2", "Run"}));
        EXPECT_EQ(checks(menu), (std::vector<bool>{false, true, false}));
        menu.menu()->actions()[2]->trigger();
        EXPECT_EQ(chosen, std::vector<std::int64_t>{2});
    }
}

TEST(AnimationMenuTest, TheSameItemsAgainLeaveTheMenuAsItIs) {
    AnimationMenu menu(AnimationMenu::Label::plain, nullptr);
    ASSERT_TRUE(menu.setItems({"a", "b"}, 0));
    const QList<QAction*> before = menu.menu()->actions();

    EXPECT_FALSE(menu.setItems({"a", "b"}, 0));
    EXPECT_EQ(menu.menu()->actions(), before);

    // A new selection or new titles make the items anew.
    EXPECT_TRUE(menu.setItems({"a", "b"}, 1));
    EXPECT_EQ(checks(menu), (std::vector<bool>{false, true}));
    EXPECT_TRUE(menu.setItems({"a", "c"}, 1));
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(menu.setItems({}, 0));
    EXPECT_TRUE(menu.menu()->actions().isEmpty());
    // Without a select action, choosing an item does nothing.
    ASSERT_TRUE(menu.setItems({"a"}, 0));
    menu.menu()->actions()[0]->trigger();
}

}  // namespace
}  // namespace orvalis::ui
