#include "platform/ui/ViewController.h"

#include <cassert>

namespace orvalis::ui {

ViewController::~ViewController() { delete view_.data(); }

QWidget* ViewController::view() {
    if (!view_) {
        loadView();
        assert(view_ && "loadView must set the view");
    }
    return view_.data();
}

}  // namespace orvalis::ui
