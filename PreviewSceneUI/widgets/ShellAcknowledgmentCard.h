#pragma once
// One credited component: its name, "by" its author, a licence badge that opens the licence
// text, the description and a link to the project. Main thread only.

#include <QFrame>

#include "PreviewSceneUI/widgets/ShellAboutPanel.h"
#include "PreviewSceneUI/ShellAcknowledgmentItem.h"

class QPushButton;

namespace orvalis {

class ShellAcknowledgmentCard : public QFrame {
    Q_OBJECT

public:
    ShellAcknowledgmentCard(ShellAcknowledgmentItem item, UrlOpener openURL, QWidget* parent = nullptr);
    const ShellAcknowledgmentItem& item() const { return item_; }
    QPushButton* licenseBadge() const { return licenseBadge_; }
    QPushButton* linkButton() const { return linkButton_; }

private:
    ShellAcknowledgmentItem item_;
    UrlOpener openURL_;
    QPushButton* licenseBadge_ = nullptr;
    QPushButton* linkButton_ = nullptr;
};

// "by " and the author, or the translation of "by %@" for the user's language.
std::string authorLine(const std::string& author);
// Opens `text` as a URL with `openURL`; does nothing when it is no valid URL.
void openLink(const std::string& text, const UrlOpener& openURL);

}  // namespace orvalis
