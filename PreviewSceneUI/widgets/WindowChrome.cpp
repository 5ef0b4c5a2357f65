#include "PreviewSceneUI/widgets/WindowChrome.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QEvent>
#include <QTimer>

namespace orvalis {

bool isInWindow(const QWidget* view) {
    return view != nullptr && view->window() != view;
}

WindowStyleAccessor::WindowStyleAccessor(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    scheduleApply();
}

void WindowStyleAccessor::setTitle(const QString& title) {
    if (title == title_) return;  // the window already has it
    title_ = title;
    scheduleApply();
}

void WindowStyleAccessor::scheduleApply() {
    QPointer<WindowStyleAccessor> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) applyWindowStyle(self->title_, self);
    });
}

void WindowStyleAccessor::applyWindowStyle(const QString& title, QWidget* view) {
    if (!isInWindow(view)) return;
    // The window manager's own decorations stay: only the title is ours to set.
    view->window()->setWindowTitle(title);
}

WindowTopInsetReader::WindowTopInsetReader(OnUpdate onUpdate, QWidget* parent)
    : QWidget(parent), onUpdate_(std::move(onUpdate)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    scheduleReport();
}

void WindowTopInsetReader::scheduleReport() {
    QPointer<WindowTopInsetReader> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) reportTopInset(self->onUpdate_, self);
    });
}

void WindowTopInsetReader::reportTopInset(const OnUpdate& onUpdate, QWidget* view) {
    if (!isInWindow(view) || !onUpdate) return;
    // The title bar is drawn by the window manager outside the content: no part of the
    // content lies under it.
    onUpdate(0.0);
}

MouseActivityTrackingView::MouseActivityTrackingView(QWidget* parent) : QWidget(parent) {
    // Never the target of a click, a drag or the wheel: they go to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    qApp->installEventFilter(this);
}

MouseActivityTrackingView::~MouseActivityTrackingView() {
    qApp->removeEventFilter(this);
}

void MouseActivityTrackingView::setCallbacks(Callback onMouseMoved, Callback onMouseEntered, Callback onMouseExited) {
    onMouseMoved_ = std::move(onMouseMoved);
    onMouseEntered_ = std::move(onMouseEntered);
    onMouseExited_ = std::move(onMouseExited);
}

void MouseActivityTrackingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    trackChildren();
    // A window that appears under a resting pointer gets entry and move events from the
    // system; the pointer has not moved, so they are not reported.
    lastPointer_ = QCursor::pos();
}

bool MouseActivityTrackingView::pointerMoved(const QPointF& global) {
    if (lastPointer_ && *lastPointer_ == global.toPoint()) return false;
    lastPointer_ = global.toPoint();
    return true;
}

void MouseActivityTrackingView::trackChildren() {
    QWidget* top = window();
    top->setMouseTracking(true);
    for (QWidget* child : top->findChildren<QWidget*>()) child->setMouseTracking(true);
}

bool MouseActivityTrackingView::isOurActiveWindow(const QWidget* widget) const {
    return widget != nullptr && widget->window() == window() && window()->isActiveWindow();
}

bool MouseActivityTrackingView::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::ChildPolished:
    case QEvent::Show:
        // Widgets added to the window later get mouse tracking too.
        if (widget->window() == window()) widget->setMouseTracking(true);
        break;
    case QEvent::MouseMove:
        if (isOurActiveWindow(widget) && pointerMoved(static_cast<QMouseEvent*>(event)->globalPosition()) &&
            onMouseMoved_)
            onMouseMoved_();
        break;
    case QEvent::Enter:
        if (widget == window() && isOurActiveWindow(widget) &&
            pointerMoved(static_cast<QEnterEvent*>(event)->globalPosition()) && onMouseEntered_)
            onMouseEntered_();
        break;
    case QEvent::Leave:
        if (widget == window() && isOurActiveWindow(widget) && onMouseExited_) onMouseExited_();
        break;
    default:
        break;
    }
    return false;  // watched only: every event goes on to its widget
}

}  // namespace orvalis
