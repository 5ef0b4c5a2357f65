/*
 * Maps each colour role to a colour of the widget's palette, or of the application palette when
 * there is no widget. Material is derived from the window colour through withOpacity.
 */
#include "platform/ui/Palette.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace orvalis::ui::Palette {

QColor color(Role role, const QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    switch (role) {
        case Role::Primary: return palette.color(QPalette::WindowText);
        case Role::Secondary: return palette.color(QPalette::PlaceholderText);
        case Role::Accent: return palette.color(QPalette::Highlight);
        case Role::WindowBackground: return palette.color(QPalette::Window);
        case Role::Material: return withOpacity(palette.color(QPalette::Window), 0.85);
    }
    // Reached only for a value outside the listed roles, which falls back to the primary colour.
    return palette.color(QPalette::WindowText);
}

QColor withOpacity(QColor color, double opacity) {
    // Alpha is multiplied, not replaced: a colour already at alpha 0.5 with opacity 0.85 ends at
    // 0.425, and opacity is clamped to 0 to 1 first.
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

}  // namespace orvalis::ui::Palette
