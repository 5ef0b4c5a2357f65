/*
 * Builds the small widgets the settings panels share: symbol and text labels, a painted rounded
 * card and a row of segmented choices, plus a main-queue delay helper and a clipboard writer.
 * Colours come from ui::Palette, resolved against the parent when one is given.
 */
#include "PreviewSceneUI/widgets/SettingsPanelLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <chrono>

#include "platform/foundation/Dispatch.h"
#include "platform/ui/SystemSymbols.h"

namespace orvalis::settingspanel {

QLabel* symbolLabel(const std::string& name, int pointSize, ui::Palette::Role role, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The pixmap is rendered at the parent's device pixel ratio, or at the application's when
    // there is no parent, so symbols stay sharp.
    const qreal ratio = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    label->setPixmap(ui::SystemSymbols::pixmap(name, pointSize, ratio, {ui::Palette::color(role, parent)}));
    label->setObjectName(QString::fromStdString("symbol:" + name));
    label->setProperty("symbolName", QString::fromStdString(name));
    return label;
}

QLabel* textLabel(const std::string& text, TextStyle style, bool secondary, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // A font sized in pixels reports no point size, so 10 pt is used as the base instead; with
    // base 10, Caption is 8.5 pt, Caption2 8 pt, Title3 14 pt and Title2 16 pt, while Headline and
    // Body keep the inherited size.
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    switch (style) {
        case TextStyle::Headline: font.setBold(true); break;
        case TextStyle::Body: break;
        case TextStyle::Caption: font.setPointSizeF(base * 0.85); break;
        case TextStyle::Caption2: font.setPointSizeF(base * 0.8); break;
        case TextStyle::Title2:
            font.setPointSizeF(base * 1.6);
            font.setBold(true);
            break;
        case TextStyle::Title3:
            font.setPointSizeF(base * 1.4);
            font.setWeight(QFont::DemiBold);
            break;
    }
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ui::Palette::color(ui::Palette::Role::Secondary, parent));
        label->setPalette(palette);
    }
    return label;
}

RoundedFrame::RoundedFrame(ui::Palette::Role role, double opacity, int radius, QWidget* parent)
    : QFrame(parent), role_(role), opacity_(opacity), radius_(radius) {}

RoundedFrame* RoundedFrame::grey(double opacity, int radius, QWidget* parent) {
    auto* frame = new RoundedFrame(ui::Palette::Role::Primary, opacity, radius, parent);
    // Dropping the role makes paintEvent fill with plain Qt gray; the Primary role passed to the
    // constructor above goes unused.
    frame->role_.reset();
    return frame;
}

void RoundedFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = role_ ? ui::Palette::color(*role_, this) : QColor(Qt::gray);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(path, ui::Palette::withOpacity(base, opacity_));
}

SegmentedChoice::SegmentedChoice(std::vector<std::pair<std::string, std::string>> segments,
                                 std::function<void(const std::string&)> onChoose, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), onChoose_(std::move(onChoose)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [caption, value] : segments_) {
        auto* button = new QPushButton(QString::fromStdString(caption), this);
        button->setCheckable(true);
        QFont font = button->font();
        if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.85);
        button->setFont(font);
        button->setProperty("segmentValue", QString::fromStdString(value));
        // Qt toggles a checkable button before emitting clicked, so clicking the checked segment
        // unchecks it first; setSelectedValue then checks it again and unchecks all the others,
        // which is what makes the row exclusive.
        connect(button, &QPushButton::clicked, this, [this, value = value] {
            setSelectedValue(value);
            if (onChoose_) onChoose_(value);
        });
        layout->addWidget(button);
        buttons_.push_back(button);
    }
    layout->addStretch(1);  // ideal width, leading edge
    setSelectedValue(std::nullopt);
}

void SegmentedChoice::setSelectedValue(const std::optional<std::string>& value) {
    selected_ = value;
    // A value that matches no segment leaves every segment unchecked but is still kept in
    // selected_; segments with equal values are all checked.
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(value && segments_[i].second == *value);
}

std::optional<std::string> SegmentedChoice::selectedValue() const {
    // Reads the checked buttons, not selected_, so a stored value that matches no segment reads
    // back as none; with duplicate values the first checked segment wins.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) return segments_[i].second;
    return std::nullopt;
}

QPushButton* SegmentedChoice::segment(const std::string& caption) const {
    // Matches captions, not values; the first of duplicate captions wins, and an unknown caption
    // gives null.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (segments_[i].first == caption) return buttons_[i];
    return nullptr;
}

DelayedScheduler mainQueueScheduler() {
    // No handle is returned, so work scheduled this way cannot be cancelled.
    return [](int delayMilliseconds, std::function<void()> work) {
        dispatch::asyncAfter(dispatch::mainQueue(), std::chrono::milliseconds(delayMilliseconds), std::move(work));
    };
}

void copyToClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

}  // namespace orvalis::settingspanel
