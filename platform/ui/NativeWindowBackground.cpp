#include "platform/ui/NativeWindowBackground.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <xcb/xcb.h>

namespace orvalis::ui {
namespace {

// `value` (0 to 1) in the bits of `mask`.
std::uint32_t channel(double value, std::uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t largest = mask >> shift;
    return (static_cast<std::uint32_t>(std::lround(value * largest)) << shift) & mask;
}

// The visual `id` of the connection's screens, with its depth; none when there is no such.
const xcb_visualtype_t* findVisual(xcb_connection_t* connection, xcb_visualid_t id, std::uint8_t& depth) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id) {
                    depth = depths.data->depth;
                    return visuals.data;
                }
    return nullptr;
}

// Sets the background of `window`'s native window to its palette's window colour.
void applyBackground(QWidget& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const auto native = static_cast<xcb_window_t>(window.winId());
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, native), nullptr);
    if (!attributes) return;
    std::uint8_t depth = 0;
    const xcb_visualtype_t* visual = findVisual(connection, attributes->visual, depth);
    std::free(attributes);
    // Colours made of red, green and blue bits; a palette-indexed visual keeps the default.
    if (!visual || (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return;
    const QColor colour = window.palette().color(QPalette::Window);
    std::uint32_t pixel = channel(colour.redF(), visual->red_mask) | channel(colour.greenF(), visual->green_mask) |
                          channel(colour.blueF(), visual->blue_mask);
    // A visual with alpha keeps it in the bits the colours leave: opaque.
    if (depth == 32) pixel |= ~(visual->red_mask | visual->green_mask | visual->blue_mask);
    xcb_change_window_attributes(connection, native, XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(connection);
}

// Applies the background again when the palette changes or the native window is made anew.
class BackgroundFollower : public QObject {
public:
    explicit BackgroundFollower(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::WinIdChange))
            applyBackground(window_);
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

void fillUndrawnAreasWithWindowColour(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.isWindow()) return;
    applyBackground(window);
    new BackgroundFollower(window);
}

}  // namespace orvalis::ui
