/*
 * Builds one acknowledgment card: a grey rounded background holding the title, the author line, a
 * licence badge, the description and a link button. Both buttons pass their item's text through
 * openLink, so a string that does not parse as a URL, or a missing opener, leaves the click
 * without effect.
 */
#include "PreviewSceneUI/widgets/ShellAcknowledgmentCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "PreviewSceneUI/widgets/SettingsPanelLayout.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/SystemSymbols.h"

namespace orvalis {

using settingspanel::TextStyle;
using ui::Palette::Role;

std::string authorLine(const std::string& author) {
    std::string line = Bundle::main().localizedString("by %@", "by %@");
    // Only the first "%@" is replaced: "by %@" with author "the Example project" gives "by the
    // Example project", and a translation without "%@" comes back without the author.
    if (const auto at = line.find("%@"); at != std::string::npos) line.replace(at, 2, author);
    return line;
}

void openLink(const std::string& text, const UrlOpener& openURL) {
    if (auto url = Url::parse(text); url && openURL) openURL(*url);
}

ShellAcknowledgmentCard::ShellAcknowledgmentCard(ShellAcknowledgmentItem item, UrlOpener openURL, QWidget* parent)
    : QFrame(parent), item_(std::move(item)), openURL_(std::move(openURL)) {
    // The item's id becomes the object name, so a card can be found by its id.
    setObjectName(QString::fromStdString(item_.id));
    auto* background = settingspanel::RoundedFrame::grey(0.05, 12, this);
    auto* outer = new QVBoxLayout(this);
    // The outer layout has no margins, so the grey background fills the card; the content goes
    // into the background's own layout.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto* column = new QVBoxLayout(background);
    column->setSpacing(12);

    auto* top = new QHBoxLayout();
    auto* names = new QVBoxLayout();
    names->setSpacing(4);
    auto* title = settingspanel::textLabel(item_.title, TextStyle::Title3, false, background);
    title->setObjectName("title");
    names->addWidget(title);
    auto* author = settingspanel::textLabel(authorLine(item_.author), TextStyle::Caption, true, background);
    author->setObjectName("author");
    names->addWidget(author);
    top->addLayout(names);
    top->addStretch(1);
    const QColor accent = ui::Palette::color(Role::Accent, this);
    licenseBadge_ = new QPushButton(QString::fromStdString(item_.license), background);
    licenseBadge_->setObjectName("licenseBadge");
    licenseBadge_->setFlat(true);
    licenseBadge_->setCursor(Qt::PointingHandCursor);
    // The badge is filled with the accent's red, green and blue at 10% alpha, and its text is
    // drawn in the full accent colour.
    licenseBadge_->setStyleSheet(
        QStringLiteral("QPushButton { background: rgba(%1,%2,%3,0.1); color: %4; border-radius: 4px; "
                       "padding: 4px 8px; border: none; }")
            .arg(accent.red())
            .arg(accent.green())
            .arg(accent.blue())
            .arg(accent.name()));
    // item_ is read when the badge is clicked, not when it is connected.
    connect(licenseBadge_, &QPushButton::clicked, this, [this] { openLink(item_.licenseURL, openURL_); });
    top->addWidget(licenseBadge_);
    column->addLayout(top);

    auto* description = settingspanel::textLabel(item_.description, TextStyle::Body, true, background);
    description->setObjectName("description");
    column->addWidget(description);

    linkButton_ = new QPushButton(ui::SystemSymbols::icon("link", accent), QString::fromStdString(item_.url), background);
    linkButton_->setObjectName("linkButton");
    linkButton_->setFlat(true);
    linkButton_->setCursor(Qt::PointingHandCursor);
    linkButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }").arg(accent.name()));
    connect(linkButton_, &QPushButton::clicked, this, [this] { openLink(item_.url, openURL_); });
    // Left alignment keeps the link at its natural width instead of spanning the card.
    column->addWidget(linkButton_, 0, Qt::AlignLeft);
}

}  // namespace orvalis
