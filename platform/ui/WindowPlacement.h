#pragma once
// Where a new top-level window goes. Main thread only.

#include <QRect>

class QWidget;

namespace orvalis::ui {

// Moves `window` (at its current size) so that its centre is the centre of `area`, a
// screen's free area or another window's frame; nothing when `area` is not valid.
void centerWindow(QWidget& window, const QRect& area);

}  // namespace orvalis::ui
