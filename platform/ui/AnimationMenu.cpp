/*
 * Builds the animation menu widget: a tool button, drawn either as a circle or with a plain icon,
 * that pops up one action per animation title. setItems stores the titles and the selection and
 * rebuilds the actions only when either changes; each action reports its index through the select
 * callback. A palette change resets the plain icon and rebuilds the items, so the check mark also
 * takes the new primary colour.
 */
#include "platform/ui/AnimationMenu.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Palette.h"
#include "platform/ui/SystemSymbols.h"

namespace orvalis::ui {
namespace {

constexpr int kWidth = 36;
constexpr int kCircleHeight = 32;
constexpr int kSymbolSize = 14;

// The circle label: the symbol on a faint circle, no button frame.
class CircleMenuButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Palette::color(Palette::Role::Primary, this);
        // The 4-pixel inset keeps the circle inside the button. A 36 by 32 button gives a 28-pixel
        // circle at (4, 2).
        const qreal diameter = std::min(width(), height()) - 4;
        const QRectF circle((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
        painter.setPen(Qt::NoPen);
        // Pressing raises the circle's opacity from 5% to 15% of the primary colour.
        painter.setBrush(Palette::withOpacity(primary, isDown() ? 0.15 : 0.05));
        painter.drawEllipse(circle);
        // The pixmap is made at the device pixel ratio so it stays sharp on high-density screens.
        const QPixmap symbol = SystemSymbols::pixmap("film", kSymbolSize, devicePixelRatioF(), {primary});
        painter.drawPixmap(QPointF((width() - kSymbolSize) / 2.0, (height() - kSymbolSize) / 2.0), symbol);
    }
};

}  // namespace

AnimationMenu::AnimationMenu(Label label, std::function<void(std::int64_t)> onSelect, QWidget* parent)
    : QWidget(parent), label_(label), onSelect_(std::move(onSelect)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (label == Label::circle) {
        button_ = new CircleMenuButton(this);
        button_->setFixedSize(kWidth, kCircleHeight);
    } else {
        button_ = new QToolButton(this);
        button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button_->setIcon(SystemSymbols::icon("film", Palette::color(Palette::Role::Primary, this)));
        button_->setFixedWidth(kWidth);
    }
    button_->setObjectName("animationMenu");
    button_->setAutoRaise(true);
    // InstantPopup opens the menu on press rather than on a separate arrow.
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setToolTip(QString::fromStdString(Bundle::main().localizedString("Animations", "Animations")));
    button_->setAccessibleName(button_->toolTip());  // what a screen reader says: the symbol alone has no text
    button_->setFocusPolicy(Qt::NoFocus);
    // The menu is parented to the button, so Qt deletes it together with the button.
    menu_ = new QMenu(button_);
    button_->setMenu(menu_);
    layout->addWidget(button_);
    adjustSize();
}

bool AnimationMenu::setItems(std::vector<std::string> titles, std::int64_t selectedIndex) {
    // Comparing first makes repeated calls with the same items cheap: the menu is rebuilt only
    // when something differs.
    if (titles == titles_ && selectedIndex == selectedIndex_) return false;
    titles_ = std::move(titles);
    selectedIndex_ = selectedIndex;
    rebuild();
    return true;
}

void AnimationMenu::rebuild() {
    // An item may be rebuilt from inside its own triggered signal (choosing an animation
    // changes the selection), so old items go later rather than at once.
    for (QAction* old : menu_->actions()) {
        menu_->removeAction(old);
        old->deleteLater();
    }
    const QIcon check = SystemSymbols::icon("checkmark", Palette::color(Palette::Role::Primary, this));
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        // Each lambda captures its own index by value, so it reports the item's position even
        // after titles_ changes.
        const auto index = static_cast<std::int64_t>(i);
        QAction* item = menu_->addAction(QString::fromStdString(titles_[i]));
        if (index == selectedIndex_) item->setIcon(check);
        // With this as the context object, the connection is dropped when the widget is destroyed.
        connect(item, &QAction::triggered, this, [this, index] {
            if (onSelect_) onSelect_(index);
        });
    }
    updateGeometry();
}

void AnimationMenu::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    // The symbols follow the palette's primary colour.
    if (label_ == Label::plain)
        button_->setIcon(SystemSymbols::icon("film", Palette::color(Palette::Role::Primary, this)));
    // Rebuilding remakes the check mark icon in the new primary colour.
    rebuild();
}

}  // namespace orvalis::ui
