/*
 * Centres a window at its current size on a given area by moving its top-left corner.
 */
#include "platform/ui/WindowPlacement.h"

#include <QWidget>

namespace orvalis::ui {

void centerWindow(QWidget& window, const QRect& area) {
    if (!area.isValid()) return;
    QRect placed(QPoint(0, 0), window.size());
    placed.moveCenter(area.center());
    window.move(placed.topLeft());
}

}  // namespace orvalis::ui
