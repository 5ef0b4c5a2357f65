#include "OrvalisExtension/PreviewAnimationSelectorView.h"

namespace orvalis {

AnimationSelectorHostView::AnimationSelectorHostView(PreviewAnimationSelectorView rootView, QWidget* parent)
    // The menu's action reads the value current when it fires, not when the item was made.
    : ui::AnimationMenu(Label::circle,
                        [this](std::int64_t index) {
                            if (rootView_.onSelect) rootView_.onSelect(index);
                        },
                        parent) {
    setRootView(std::move(rootView));
}

void AnimationSelectorHostView::setRootView(PreviewAnimationSelectorView rootView) {
    rootView_ = std::move(rootView);
    setItems(rootView_.titles, rootView_.selectedIndex);
}

}  // namespace orvalis
