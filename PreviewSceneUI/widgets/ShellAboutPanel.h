#pragma once
// An About page: the application's icon, name, version line and copyright from the main
// bundle's information, an optional action button, a credits line and a support sentence
// whose address opens a mail URL. Main thread only.

#include <QIcon>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Url.h"

class QLabel;
class QPushButton;

namespace orvalis {

class Bundle;

// Opens a URL; the result is ignored. The default opens it through the desktop's workspace.
using UrlOpener = std::function<void(const Url&)>;
UrlOpener workspaceUrlOpener();

// The texts the about panel reads from `bundle` (main bundle by default).
struct ShellAboutInfo {
    std::string displayName;
    std::string versionLine;
    std::string copyright;
};
ShellAboutInfo readAboutInfo(const Bundle& bundle, const std::string& defaultAppName, const std::string& versionPrefix,
                             bool versionPrefixTrailingSpace);
// The "mailto:" URL of `address` (percent-encoded for a query); none when that fails.
std::optional<Url> mailURL(const std::string& address);
// The text before and after the first occurrence of `address` in `text` (both empty when
// it does not occur).
std::pair<std::string, std::string> splitAroundAddress(const std::string& text, const std::string& address);
// The application icon as the panels draw it: the application's window icon when it has
// one, else the suite's own.
QIcon applicationIcon();

class ShellAboutPanel : public QWidget {
    Q_OBJECT

public:
    ShellAboutPanel(std::string defaultAppName, std::string versionPrefix, bool versionPrefixTrailingSpace,
                    std::string creditsTitle, std::string emailText, std::optional<std::string> emailAddress,
                    std::optional<std::string> primaryActionTitle, std::function<void()> onPrimaryAction,
                    std::function<void()> onOpenCredits, QWidget* parent = nullptr, UrlOpener openURL = workspaceUrlOpener());

    QLabel* creditsLine() const { return creditsLine_; }
    QPushButton* emailButton() const { return emailButton_; }
    QPushButton* primaryButton() const { return primaryButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onPrimaryAction_;
    std::function<void()> onOpenCredits_;
    UrlOpener openURL_;
    QLabel* creditsLine_ = nullptr;
    QPushButton* emailButton_ = nullptr;
    QPushButton* primaryButton_ = nullptr;
};

}  // namespace orvalis
