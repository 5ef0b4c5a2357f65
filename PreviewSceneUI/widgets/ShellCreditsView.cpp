/*
 * Builds a fixed 600 × 480 scroll area whose one content widget stacks a title label over one
 * acknowledgement card per item, 20 apart. A trailing stretch keeps the cards at the top when they
 * fill less than the height.
 */
#include "PreviewSceneUI/widgets/ShellCreditsView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "PreviewSceneUI/widgets/SettingsPanelLayout.h"
#include "PreviewSceneUI/widgets/ShellAcknowledgmentCard.h"

namespace orvalis {

ShellCreditsView::ShellCreditsView(std::string title, std::vector<ShellAcknowledgmentItem> items, QWidget* parent,
                                   UrlOpener openURL)
    : QScrollArea(parent) {
    setObjectName("ShellCreditsView");
    setFixedSize(600, 480);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(this);
    content->setObjectName("content");
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);
    auto* heading = settingspanel::textLabel(title, settingspanel::TextStyle::Title2, false, content);
    heading->setObjectName("creditsTitle");
    column->addWidget(heading);
    // The vector is the constructor's own copy, so each item is moved into its card instead of
    // being copied.
    for (ShellAcknowledgmentItem& item : items) column->addWidget(new ShellAcknowledgmentCard(std::move(item), openURL, content));
    column->addStretch(1);
    setWidget(content);
}

}  // namespace orvalis
