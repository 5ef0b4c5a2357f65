// The desktop's application panel on a virtual display: sized for its list, its names lined
// up whether or not an application has an icon, and the choice (or a cancel) reported.
#include "platform/ui/Presenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <optional>

#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

QDialog* openDialog() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) return dialog;
    return nullptr;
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
