#pragma once
// Reports pointer activity over its window (see WindowChrome.h). Main thread only.

#include <QPoint>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

namespace orvalis {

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
