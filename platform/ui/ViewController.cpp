#include "platform/ui/ViewController.h"

#include <QCoreApplication>
#include <QThread>
#include <cassert>

namespace orvalis::ui {

ViewController::~ViewController() {
    QWidget* view = view_.data();
    if (!view) return;
    // A controller may go last on another thread (a load in flight held it): widgets are
    // deleted on their own thread only, and not at all once the application is gone (its
    // windows went with it).
    if (!QCoreApplication::instance()) return;
    if (QThread::currentThread() == view->thread())
        delete view;
    else
        view->deleteLater();
}

QWidget* ViewController::view() {
    if (!view_) {
        loadView();
        assert(view_ && "loadView must set the view");
    }
    return view_.data();
}

}  // namespace orvalis::ui
