#pragma once
// A controller that owns one view made in code: `view()` builds it on first use through
// `loadView`, which must set it with `setView`. The view is deleted with the controller
// unless a window deleted it first. Main thread only, except that the last reference may
// go on another thread (the view is then deleted on the main thread's next turn).

#include <QPointer>
#include <QWidget>

namespace orvalis::ui {

class ViewController {
public:
    virtual ~ViewController();
    ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loading it first when needed.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }

protected:
    // Builds the view and hands it to setView.
    virtual void loadView() = 0;
    void setView(QWidget* view) { view_ = view; }

private:
    QPointer<QWidget> view_;
};

}  // namespace orvalis::ui
