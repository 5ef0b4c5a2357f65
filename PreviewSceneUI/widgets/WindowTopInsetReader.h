#pragma once
// Reports the title-bar area inside the window's content (see WindowChrome.h). Main
// thread only.

#include <QWidget>
#include <functional>

namespace orvalis {

class WindowTopInsetReader : public QWidget {
public:
    using OnUpdate = std::function<void(double)>;
    explicit WindowTopInsetReader(OnUpdate onUpdate, QWidget* parent = nullptr);

    // Reports the inset of `view`'s window to `onUpdate`; nothing when in no window.
    static void reportTopInset(const OnUpdate& onUpdate, QWidget* view);

private:
    void scheduleReport();
    OnUpdate onUpdate_;
};

}  // namespace orvalis
