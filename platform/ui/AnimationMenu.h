#pragma once
// The animation menu of the scene views: a button 36 points wide showing the "film" symbol
// that pulls down one item per animation title, the selected one with a check mark, and
// calls its select action with the index of the chosen item. Its items are made anew only
// when the titles or the selection change. Main thread only.

#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace orvalis::ui {

class AnimationMenu : public QWidget {
    Q_OBJECT

public:
    enum class Label {
        plain,   // the symbol alone, on the button's own borderless look
        circle,  // the symbol on a faint circle of the primary colour
    };

    // `onSelect` is called with the index of the chosen item (it may change the items).
    AnimationMenu(Label label, std::function<void(std::int64_t)> onSelect, QWidget* parent = nullptr);

    // Shows `titles` (verbatim, in order) with the item `selectedIndex` checked. Returns
    // whether the items were made anew: nothing is done when both equal what is shown.
    bool setItems(std::vector<std::string> titles, std::int64_t selectedIndex);

    const std::vector<std::string>& titles() const { return titles_; }
    std::int64_t selectedIndex() const { return selectedIndex_; }
    // The button (object name "animationMenu", tool tip "Animations", localized) and its menu.
    QToolButton* button() const { return button_; }
    QMenu* menu() const { return menu_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    Label label_;
    std::function<void(std::int64_t)> onSelect_;
    std::vector<std::string> titles_;
    std::int64_t selectedIndex_ = 0;
    QToolButton* button_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace orvalis::ui
