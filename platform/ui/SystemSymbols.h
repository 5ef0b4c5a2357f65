#pragma once
// The system symbols the views name ("film", "checkmark", ...): one table from the symbol's
// name to icons of the project's own (SVG, in the Qt resource ":/orvalis/symbols/"), drawn
// in one colour per layer. Most symbols have one layer; "light.max" has two (the sun's disc
// and its rays). Main thread only (Qt's painting of SVG).

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::ui::SystemSymbols {

// Every symbol name of the table, in a fixed order.
const std::vector<std::string>& names();
// Layers of `name`: 0 for an unknown symbol.
int layerCount(std::string_view name);

// The symbol drawn into a square of `pointSize` points at `devicePixelRatio`, layer i in
// `layerColors[i]` (the last colour serves the layers beyond the list). A null pixmap for
// an unknown name or no colours.
QPixmap pixmap(std::string_view name, int pointSize, qreal devicePixelRatio, const std::vector<QColor>& layerColors);

// The SVG image at `svgPath` (a file or a Qt resource) drawn into a square of `pixels`
// and coloured `tint` where it has coverage; a null image when it cannot be read.
QImage tintedImage(const QString& svgPath, int pixels, const QColor& tint);
// The same in a square of `pointSize` points at `devicePixelRatio`.
QPixmap tintedPixmap(const QString& svgPath, int pointSize, qreal devicePixelRatio, const QColor& tint);

// An icon of the symbol in `color` (every layer), as buttons and menu items take it; a null
// icon for an unknown name.
QIcon icon(std::string_view name, const QColor& color);

}  // namespace orvalis::ui::SystemSymbols
