#pragma once
// Three small bridges between the viewer window's widgets and the window they sit in.
//
// - WindowStyleAccessor gives the hosting window its title. Linux window managers draw the
//   title bar outside the content, so the system decorations are kept as they are.
// - MouseActivityTrackingView reports pointer movement, entry and exit over its whole window
//   without ever taking a click: it watches the application's events instead of receiving
//   them, and turns on mouse tracking for every widget of the window (an OpenGL widget gets
//   no moves without a pressed button otherwise). It reports only while its window is the
//   active window.
// - WindowTopInsetReader reports the height of the title-bar area inside the content, which
//   is 0 on Linux: the decoration lies outside the window's content, so counting the frame
//   minus the content would count it a second time.
//
// Each is a zero-size (or, for the tracking view, transparent) child of the host. The style
// and inset work is posted to the event loop and runs in a later turn, never during an
// update; a view whose widget is in no window by then does nothing. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace orvalis {

// True when `view` sits inside a window other than itself (a widget that has no parent is
// "in no window" in the sense of the bridges above).
bool isInWindow(const QWidget* view);

class WindowStyleAccessor : public QWidget {
public:
    explicit WindowStyleAccessor(QWidget* parent = nullptr);
    // Updates the title and posts the styling of the window.
    void setTitle(const QString& title);
    const QString& title() const { return title_; }

    // Sets `title` on the window of `view`; nothing when the view is in no window.
    static void applyWindowStyle(const QString& title, QWidget* view);

private:
    void scheduleApply();
    QString title_;
};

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

class MouseActivityTrackingView : public QWidget {
public:
    using Callback = std::function<void()>;
    explicit MouseActivityTrackingView(QWidget* parent = nullptr);
    ~MouseActivityTrackingView() override;

    // Replaces the three callbacks (none: that report is not made).
    void setCallbacks(Callback onMouseMoved, Callback onMouseEntered, Callback onMouseExited);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool isOurActiveWindow(const QWidget* widget) const;
    void trackChildren();
    // Whether the pointer is somewhere else than at the last report (or when shown).
    bool pointerMoved(const QPointF& global);
    std::optional<QPoint> lastPointer_;
    Callback onMouseMoved_, onMouseEntered_, onMouseExited_;
};

}  // namespace orvalis
