/*
 * Turns symbol names from a fixed table into tinted pixmaps and icons drawn from SVG resources.
 * pixmap first looks up the name's layer count. cachedDrawing then returns a drawing kept in
 * QPixmapCache under a key of name, size, ratio and colours, or has drawLayers render each layer's
 * SVG through tintedImage and stack the results. tintedPixmap does the same for any SVG path with
 * one colour. icon wraps a name in SymbolIconEngine, whose paint asks pixmap for a square at the
 * painter's device ratio, so an icon is redrawn sharp at each size through the same cache.
 */
#include "platform/ui/SystemSymbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

// The resource is compiled into this static library; Q_INIT_RESOURCE registers it.
static void initSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace orvalis::ui::SystemSymbols {
namespace {

// One table row: the resource name and how many SVG files make up the symbol; more than one layer
// means numbered files.
struct Symbol {
    const char* name;
    int layers;
};

// names() returns symbols in this order. layerCount scans this table, so a name missing from it
// gets 0 layers and no drawing.
constexpr Symbol kSymbols[] = {
    {"film", 1},
    {"checkmark", 1},
    {"viewfinder", 1},
    {"perspective", 1},
    {"cube", 1},
    {"cube.fill", 1},
    {"cube.transparent", 1},
    {"light.max", 2},
    {"xmark.octagon.fill", 1},
    {"book", 1},
    {"info.circle", 1},
    {"eye.fill", 1},
    {"photo.fill", 1},
    {"gearshape.fill", 1},
    {"arrow.up.right", 1},
    {"arrow.up.forward.app", 1},
    {"doc.on.doc", 1},
    {"link", 1},
    {"magnifyingglass", 1},
    {"square.grid.2x2", 1},
    {"macwindow.and.cursorarrow", 1},
    {"star.bubble", 1},
    {"checkmark.circle.fill", 1},
    {"circle", 1},
};

// Example: ("light.max", 1, 2) gives ":/orvalis/symbols/light.max.1.svg", while ("film", 0, 1)
// gives ":/orvalis/symbols/film.svg" with no layer number.
QString layerPath(std::string_view name, int layer, int layers) {
    QString path = QStringLiteral(":/orvalis/symbols/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (layers > 1) path += QLatin1Char('.') + QString::number(layer);
    return path + QStringLiteral(".svg");
}

// Draws the symbol at any size, so icons stay sharp on every screen.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(std::string name, QColor color) : name_(std::move(name)), color_(color) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        // A disabled icon keeps its colour at 40% of its alpha, so an alpha of 1.0 becomes 0.4.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.4f);
        // The drawing is always square. In a 48×32 rect the side is 32, and the drawing is centred
        // 8 pixels in from the left and right edges.
        const int side = std::min(rect.width(), rect.height());
        // A painter with no device falls back to a ratio of 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap drawn = pixmap(name_, side, ratio, {color});
        painter->drawPixmap(QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side),
                            drawn);
    }
    // Qt's request for a pixmap of a given size is served by painting into a transparent image of
    // that size, so both paths share paint and its cache.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap image(size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(name_, color_); }

private:
    // Lets paint call the shared drawing by the unqualified name, which inside the class would
    // otherwise find only the virtual pixmap overload.
    static QPixmap pixmap(const std::string& name, int side, qreal ratio, const std::vector<QColor>& colors) {
        return SystemSymbols::pixmap(name, side, ratio, colors);
    }
    std::string name_;
    QColor color_;
};

}  // namespace

const std::vector<std::string>& names() {
    // Built once, on the first call, from the table in table order. The returned reference stays
    // valid for the program's life.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> list;
        for (const Symbol& symbol : kSymbols) list.emplace_back(symbol.name);
        return list;
    }();
    return all;
}

int layerCount(std::string_view name) {
    for (const Symbol& symbol : kSymbols)
        if (name == symbol.name) return symbol.layers;
    return 0;
}

QImage tintedImage(const QString& svgPath, int pixels, const QColor& tint) {
    QSvgRenderer renderer(svgPath);
    // The result is a null image when the SVG cannot be loaded or when pixels is zero or negative.
    if (!renderer.isValid() || pixels <= 0) return {};
    // Drawn as it is, then coloured: the shape keeps its coverage (alpha).
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // SourceIn keeps the tint only where the rendered shape has coverage and scales it by that
    // alpha. Antialiased edges stay soft, and the SVG's own colours are replaced.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

namespace {

// Symbols are painted again with every repaint of their widget (a menu button over a playing
// scene repaints each frame): each drawing is made from its SVG once and then kept.
template <typename Make>
QPixmap cachedDrawing(const QString& key, Make make) {
    QPixmap drawing;
    if (QPixmapCache::find(key, &drawing)) return drawing;
    drawing = make();
    // Null drawings are not cached, so a failed render is tried again on the next call.
    if (!drawing.isNull()) QPixmapCache::insert(key, drawing);
    return drawing;
}

// The layers of symbol `name`, each tinted with its colour, drawn over one another.
QPixmap drawLayers(std::string_view name, int layers, int pointSize, qreal devicePixelRatio,
                   const std::vector<QColor>& layerColors) {
    // Registers the compiled-in resource before any path into it is read. This runs only on a
    // cache miss.
    initSymbolResources();
    // Example: 24 points at ratio 1.5 gives 36 pixels, and 13 × 1.5 = 19.5 is rounded up to 20 so
    // the drawing never falls short of its logical size.
    const int pixels = static_cast<int>(std::ceil(pointSize * devicePixelRatio));
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    QPainter out(&result);
    for (int layer = 0; layer < layers; ++layer) {
        // Layer i takes colour i, and with fewer colours the last one repeats, so one colour
        // paints both layers of "light.max" alike. pixmap has already refused an empty list, which
        // this indexing needs.
        const QImage shape = tintedImage(layerPath(name, layer, layers), pixels,
                                         layerColors[std::min<std::size_t>(static_cast<std::size_t>(layer), layerColors.size() - 1)]);
        // Any layer that fails to load makes the whole drawing null, and cachedDrawing then leaves
        // it uncached.
        if (shape.isNull()) return {};
        out.drawImage(0, 0, shape);
    }
    out.end();
    // Set after drawing, so callers lay the pixmap out at pointSize logical points.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QString drawingKey(const QString& what, int pointSize, qreal devicePixelRatio, const std::vector<QColor>& colors) {
    // Example: "film" at 16 points, ratio 2, in opaque white gives
    // "orvalis-symbol:film:16:2:#ffffffff". Each input that changes the pixels is part of the key.
    QString key = QStringLiteral("orvalis-symbol:%1:%2:%3").arg(what).arg(pointSize).arg(devicePixelRatio);
    for (const QColor& color : colors) key += QLatin1Char(':') + color.name(QColor::HexArgb);
    return key;
}

}  // namespace

QPixmap tintedPixmap(const QString& svgPath, int pointSize, qreal devicePixelRatio, const QColor& tint) {
    return cachedDrawing(drawingKey(svgPath, pointSize, devicePixelRatio, {tint}), [&] {
        QPixmap pixmap =
            QPixmap::fromImage(tintedImage(svgPath, static_cast<int>(std::ceil(pointSize * devicePixelRatio)), tint));
        if (!pixmap.isNull()) pixmap.setDevicePixelRatio(devicePixelRatio);
        return pixmap;
    });
}

QPixmap pixmap(std::string_view name, int pointSize, qreal devicePixelRatio, const std::vector<QColor>& layerColors) {
    const int layers = layerCount(name);
    // Unknown names, an empty colour list and non-positive sizes return null before the cache is
    // touched.
    if (layers == 0 || layerColors.empty() || pointSize <= 0) return {};
    return cachedDrawing(
        drawingKey(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), pointSize, devicePixelRatio,
                   layerColors),
        [&] { return drawLayers(name, layers, pointSize, devicePixelRatio, layerColors); });
}

QIcon icon(std::string_view name, const QColor& color) {
    // The name is checked here, and the engine keeps its own std::string copy, so the string_view
    // need not outlive the icon.
    if (layerCount(name) == 0) return {};
    return QIcon(new SymbolIconEngine(std::string(name), color));
}

}  // namespace orvalis::ui::SystemSymbols
