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
    // Replaces the callback and posts a new report (made whether or not the value changed).
    void update(OnUpdate onUpdate);

    // Reports the inset of `view`'s window to `onUpdate`; nothing when in no window.
    static void reportTopInset(const OnUpdate& onUpdate, QWidget* view);

private:
    void scheduleReport();
    OnUpdate onUpdate_;
};

}  // namespace orvalis
