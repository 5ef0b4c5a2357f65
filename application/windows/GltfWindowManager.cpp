/*
 * Opens document windows and keeps track of them. openWindow builds, sizes, centres and shows a
 * window, then records it in the map and filters its events. When that window's Close event
 * reaches eventFilter, the window is removed from the map and scheduled for deletion.
 */
#include "application/windows/GltfWindowManager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "application/windows/OrvalisWindowView.h"
#include "platform/ui/NativeWindowBackground.h"
#include "platform/ui/WindowPlacement.h"

namespace orvalis {

GltfWindowManager& GltfWindowManager::shared() {
    static GltfWindowManager* manager = new GltfWindowManager;  // kept until the process ends
    return *manager;
}

QWidget* GltfWindowManager::openWindow(const Url& url) {
    auto* window = new OrvalisWindowView(url);
    window->setWindowTitle(QString::fromStdString(url.lastPathComponent()));
    window->resize(windowWidth, windowHeight);
    // With no primary screen, the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) ui::centerWindow(*window, screen->availableGeometry());
    // Never black before its first frame.
    ui::fillUndrawnAreasWithWindowColour(*window);
    window->installEventFilter(this);
    windows_[window] = window;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

bool GltfWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        // Only windows still in the map are deleted, so a second Close for a window already erased
        // schedules nothing.
        if (windows_.erase(window) > 0) window->deleteLater();  // the view and its store go with it
    }
    // Returning false lets every event, Close included, go on to the window as usual.
    return false;
}

}  // namespace orvalis
