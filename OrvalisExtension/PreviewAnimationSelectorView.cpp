/*
 * Draws a borderless tool button showing a film symbol on a faint circle, which pops up a menu of
 * animation titles. The host keeps the current PreviewAnimationSelectorView and rebuilds the
 * menu's actions from it on construction, on each setRootView and on each palette change. The
 * selected index gets a checkmark, and choosing an item passes that item's index to the stored
 * onSelect.
 */
#include "OrvalisExtension/PreviewAnimationSelectorView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Palette.h"
#include "platform/ui/SystemSymbols.h"

namespace orvalis {
namespace {

constexpr int kWidth = 36;
constexpr int kHeight = 32;
constexpr int kSymbolSize = 14;

// The menu's label: the symbol on a faint circle, no button frame (borderless, plain).
class CircleMenuButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = ui::Palette::color(ui::Palette::Role::Primary, this);
        // At the fixed 36 by 32 size the diameter is 32 - 4 = 28, so the circle sits at (4, 2),
        // leaving a margin of 2 on the shorter side.
        const qreal diameter = std::min(width(), height()) - 4;
        const QRectF circle((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
        painter.setPen(Qt::NoPen);
        // The fill is stronger while the button is pressed (0.15) than at rest (0.05).
        painter.setBrush(ui::Palette::withOpacity(primary, isDown() ? 0.15 : 0.05));
        painter.drawEllipse(circle);
        const QPixmap symbol = ui::SystemSymbols::pixmap("film", kSymbolSize, devicePixelRatioF(), {primary});
        // The symbol is centred: (36 - 14) / 2 = 11 across and (32 - 14) / 2 = 9 down at the fixed
        // size.
        painter.drawPixmap(QPointF((width() - kSymbolSize) / 2.0, (height() - kSymbolSize) / 2.0), symbol);
    }
};

}  // namespace

AnimationSelectorHostView::AnimationSelectorHostView(PreviewAnimationSelectorView rootView, QWidget* parent)
    : QWidget(parent), rootView_(std::move(rootView)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new CircleMenuButton(this);
    button_->setFixedSize(kWidth, kHeight);
    button_->setAutoRaise(true);
    // With an instant popup, pressing the button opens the menu directly rather than emitting a
    // click first.
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setToolTip(QString::fromStdString(Bundle::main().localizedString("Animations", "Animations")));
    button_->setAccessibleName(button_->toolTip());
    button_->setFocusPolicy(Qt::NoFocus);
    // The menu is parented to the button, so it is deleted with it.
    menu_ = new QMenu(button_);
    button_->setMenu(menu_);
    layout->addWidget(button_);
    rebuild();
    adjustSize();
}

void AnimationSelectorHostView::setRootView(PreviewAnimationSelectorView rootView) {
    rootView_ = std::move(rootView);
    rebuild();
}

void AnimationSelectorHostView::rebuild() {
    // An item may be rebuilt from inside its own triggered signal (choosing an animation
    // refreshes the menu), so old items go later rather than at once.
    for (QAction* old : menu_->actions()) {
        menu_->removeAction(old);
        old->deleteLater();
    }
    // The checkmark takes the primary colour at rebuild time, which is why a palette change has to
    // rebuild the menu.
    const QIcon check = ui::SystemSymbols::icon("checkmark", ui::Palette::color(ui::Palette::Role::Primary, this));
    for (std::size_t i = 0; i < rootView_.titles.size(); ++i) {
        // The signed index is compared with selectedIndex, so a negative or out-of-range selection
        // checks no item.
        const auto index = static_cast<std::int64_t>(i);
        QAction* item = menu_->addAction(QString::fromStdString(rootView_.titles[i]));
        if (index == rootView_.selectedIndex) item->setIcon(check);
        // The action reads the value current when it fires, not when the item was made.
        connect(item, &QAction::triggered, this, [this, index] {
            if (rootView_.onSelect) rootView_.onSelect(index);
        });
    }
}

void AnimationSelectorHostView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The base class handles the event first, and then the items are remade so the checkmark picks
    // up the new primary colour.
    if (event->type() == QEvent::PaletteChange) rebuild();
}

}  // namespace orvalis
