#pragma once
// The preview's animation menu: what it shows as a value, and the host view that shows a
// value in the scene views' animation menu (the "film" symbol on a faint circle). The host
// is given a new value whenever titles or selection change. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/AnimationMenu.h"

namespace orvalis {

struct PreviewAnimationSelectorView {
    std::vector<std::string> titles;  // one per animation, in animation order, shown verbatim
    std::int64_t selectedIndex = 0;   // the item shown as chosen
    std::function<void(std::int64_t)> onSelect;  // called with the chosen item's index
};

// Hosts a PreviewAnimationSelectorView in the animation menu.
class AnimationSelectorHostView : public ui::AnimationMenu {
public:
    explicit AnimationSelectorHostView(PreviewAnimationSelectorView rootView, QWidget* parent = nullptr);

    const PreviewAnimationSelectorView& rootView() const { return rootView_; }
    // Shows `rootView` in place of the current value; the menu's items are made anew only
    // when its titles or selection differ from what is shown.
    void setRootView(PreviewAnimationSelectorView rootView);

private:
    PreviewAnimationSelectorView rootView_;
};

}  // namespace orvalis
