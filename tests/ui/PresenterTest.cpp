// The desktop's presenter on a virtual display: an alert over the window it concerns (modal to
// it alone, above it and focused, even when asked for before the window is on screen); the
// application panel sized for its list, its names lined up whether or not an application has
// an icon, and the choice (or a cancel) reported.
#include "platform/ui/Presenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>

#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

QDialog* openDialog() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// Where `window` stands in the X server's stacking order of the top-level windows (higher is
// nearer the user); -1 when it is not among them.
int stackingPosition(const QWidget& window) {
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree) return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    const auto found = std::find(children, children + count, static_cast<xcb_window_t>(window.winId()));
    const int position = found == children + count ? -1 : static_cast<int>(found - children);
    std::free(tree);
    return position;
}

// An alert about a window comes over that window, modal to it alone and focused, whether the
// window was on screen when the alert was asked for or came after it (as the document window
// of a launch whose start-up failed).
TEST(PresenterTest, AnAlertComesOverTheWindowItConcernsModalToItAloneAndFocused) {
    for (const bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst ? "window already on screen" : "window shown after the alert was asked for");
        QWidget document;
        document.setWindowTitle("document.gltf");
        document.resize(400, 300);
        QWidget other;  // another window of the program, which the alert leaves alone
        other.setWindowTitle("other.gltf");
        other.show();
        if (shownFirst) {
            document.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&document));
        }
        std::optional<int> answer;
        ui::Alert alert;
        alert.messageText = "The folder list could not be read.";
        ui::Presenter::shared().presentAlert(alert, &document, [&](int index) { answer = index; });
        if (!shownFirst) {
            QApplication::processEvents();
            document.show();
        }
        QMessageBox* box = nullptr;
        ASSERT_TRUE(test::waitFor([&] {
            box = document.findChild<QMessageBox*>();
            return box && box->isVisible() && QApplication::activeWindow() == box;
        }, 2000));
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->windowHandle()->transientParent(), document.windowHandle());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_GT(stackingPosition(*box), stackingPosition(document));
        EXPECT_GT(stackingPosition(document), -1);
        EXPECT_EQ(box->text(), "The folder list could not be read.");
        // Modal to its window alone: the program's other window still takes the keyboard.
        other.activateWindow();
        EXPECT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &other; }, 2000));
        box->buttons().front()->click();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, 0);
        QApplication::processEvents();
    }
}

TEST(PresenterTest, TheApplicationPanelFitsItsListAndLinesUpRowsWithAndWithoutIcons) {
    test::TempDir dir;
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    const std::string iconPath = dir.str() + "/viewer.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(iconPath)));
    const std::vector<ui::ApplicationChoice> choices = {
        {"Viewer With Its Own Icon", iconPath, "/apps/viewer.desktop"},
        {"An Application Without Any Icon And A Long Name", "", "/apps/plain.desktop"},
        {"Missing Theme Icon", "no-such-icon-anywhere", "/apps/missing.desktop"},
    };
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "opened" : "cancelled");
        std::optional<std::string> answer;
        ui::Presenter::shared().presentApplicationPanel("Open with Other App", choices, nullptr,
                                                        [&](std::string path) { answer = std::move(path); });
        QDialog* dialog = nullptr;
        ASSERT_TRUE(test::waitFor([&] { return (dialog = openDialog()) != nullptr; }, 2000));
        auto* list = dialog->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 3);
        QTest::qWait(20);
        // Every row draws an icon of the same size, so that the names start at one edge.
        for (int row = 0; row < list->count(); ++row) {
            SCOPED_TRACE(row);
            const QPixmap pixmap = list->item(row)->icon().pixmap(list->iconSize());
            EXPECT_FALSE(pixmap.isNull());
            EXPECT_EQ(list->visualItemRect(list->item(row)).x(), list->visualItemRect(list->item(0)).x());
        }
        // Every name whole and every row in view.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
        EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));

        list->setCurrentRow(1);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(accept ? QDialogButtonBox::Open : QDialogButtonBox::Cancel)->click();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, accept ? "/apps/plain.desktop" : "");
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace orvalis
