#pragma once
// The preview's animation menu: a round button showing the "film" symbol that pulls down
// one item per animation title, the chosen one with a check mark. The value type holds
// what the menu shows; the host view shows a value and is given a new one whenever titles
// or selection change. Main thread only.

#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace orvalis {

struct PreviewAnimationSelectorView {
    std::vector<std::string> titles;  // one per animation, in animation order, shown verbatim
    std::int64_t selectedIndex = 0;   // the item shown as chosen
    std::function<void(std::int64_t)> onSelect;  // called with the chosen item's index
};

// Hosts a PreviewAnimationSelectorView: a button 36 points wide with the tool tip
// "Animations" (localized) and its pull-down menu.
class AnimationSelectorHostView : public QWidget {
    Q_OBJECT

public:
    explicit AnimationSelectorHostView(PreviewAnimationSelectorView rootView, QWidget* parent = nullptr);

    const PreviewAnimationSelectorView& rootView() const { return rootView_; }
    // Shows `rootView` in place of the current value (the menu's items are made anew).
    void setRootView(PreviewAnimationSelectorView rootView);

    QToolButton* button() const { return button_; }
    QMenu* menu() const { return menu_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    PreviewAnimationSelectorView rootView_;
    QToolButton* button_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace orvalis
