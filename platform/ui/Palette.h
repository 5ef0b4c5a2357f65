#pragma once
// The colour roles that the views name, taken from a widget's Qt palette: primary =
// WindowText, secondary = PlaceholderText, accent = Highlight, window background = Window,
// and the translucent "material" = Window at 85 % opacity. Main thread only.

#include <QColor>

class QWidget;

namespace orvalis::ui::Palette {

enum class Role { Primary, Secondary, Accent, WindowBackground, Material };

// The colour of `role` in `widget`'s palette (the application's palette when none).
QColor color(Role role, const QWidget* widget = nullptr);
// `color` with its alpha multiplied by `opacity` (0 to 1).
QColor withOpacity(QColor color, double opacity);

}  // namespace orvalis::ui::Palette
