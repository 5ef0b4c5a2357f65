// The system-symbol table: every symbol the views name exists and is drawn in the colour
// asked for; "light.max" takes one colour per layer.
#include "platform/ui/SystemSymbols.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>


namespace orvalis::ui {
namespace {

// Counts the pixels whose colour is close to `color` with some coverage.
int pixelsNear(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - color.red()) < 8 && std::abs(c.green() - color.green()) < 8 &&
                std::abs(c.blue() - color.blue()) < 8)
                ++count;
        }
    return count;
}

TEST(SystemSymbolsTest, EverySymbolTheViewsNameIsDrawnInItsColour) {
    const char* named[] = {"film", "checkmark", "viewfinder", "perspective", "cube", "cube.fill", "cube.transparent",
                           "light.max", "xmark.octagon.fill", "book", "info.circle", "eye.fill", "photo.fill",
                           "gearshape.fill", "arrow.up.right", "arrow.up.forward.app", "doc.on.doc", "link",
                           "magnifyingglass", "square.grid.2x2", "macwindow.and.cursorarrow", "star.bubble",
                           "checkmark.circle.fill", "circle"};
    EXPECT_EQ(SystemSymbols::names().size(), std::size(named));
    const QColor tint(30, 120, 220);
    for (const char* name : named) {
        SCOPED_TRACE(name);
        ASSERT_GE(SystemSymbols::layerCount(name), 1);
        const QPixmap pixmap = SystemSymbols::pixmap(name, 24, 2, {tint});
        ASSERT_FALSE(pixmap.isNull());
        const QImage image = pixmap.toImage();
        EXPECT_EQ(image.size(), QSize(48, 48));
        EXPECT_GT(pixelsNear(image, tint), 20);               // drawn, in the tint
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);         // on a transparent ground
        EXPECT_FALSE(SystemSymbols::icon(name, tint).isNull());
    }
}

TEST(SystemSymbolsTest, TwoLayersTakeTwoColoursAndUnknownNamesDrawNothing) {
    EXPECT_EQ(SystemSymbols::layerCount("light.max"), 2);
    const QImage both = SystemSymbols::pixmap("light.max", 32, 1, {Qt::red, Qt::blue}).toImage();
    EXPECT_GT(pixelsNear(both, Qt::red), 30);   // the disc
    EXPECT_GT(pixelsNear(both, Qt::blue), 30);  // the rays
    EXPECT_EQ(both.pixelColor(16, 16), QColor(Qt::red));
    const QImage one = SystemSymbols::pixmap("light.max", 32, 1, {Qt::green}).toImage();
    EXPECT_GT(pixelsNear(one, Qt::green), 60);  // the last colour serves the other layers

    EXPECT_EQ(SystemSymbols::layerCount("no.such.symbol"), 0);
    EXPECT_TRUE(SystemSymbols::pixmap("no.such.symbol", 24, 1, {Qt::black}).isNull());
    EXPECT_TRUE(SystemSymbols::pixmap("film", 24, 1, {}).isNull());
    EXPECT_TRUE(SystemSymbols::icon("no.such.symbol", Qt::black).isNull());
}

}  // namespace
}  // namespace orvalis::ui
