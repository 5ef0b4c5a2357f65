#pragma once
// A card that explains one feature: a header (symbol, title, description) and, each only
// when its texts are given, the list of extension programs, footnotes, a shell command with
// a copy button, and a settings button. Copying clears the clipboard, puts the command on
// it and opens a popup at the copy button that closes by itself one second later (or when
// the user dismisses it, which writes its flag back). Main thread only.

#include <QFrame>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PreviewSceneUI/widgets/SettingsPanelLayout.h"
#include "PreviewSceneUI/ShellExtensionItem.h"

class QPushButton;

namespace orvalis {

class ShellInstructionCard : public QFrame {
    Q_OBJECT

public:
    // The popup closes by itself this long after each copy.
    static constexpr int popoverMilliseconds = 1000;

    ShellInstructionCard(std::string title, std::string description, std::string iconName,
                         std::optional<std::string> extensionSectionTitle, std::optional<std::string> appDisplayName,
                         std::vector<ShellExtensionItem> extensionItems, std::vector<std::string> footnotes,
                         std::optional<std::string> cacheCommandHint, std::optional<std::string> cacheCommand,
                         std::string copyCommandTitle, std::string copiedText, bool showSettingsButton,
                         std::string settingsButtonTitle, std::function<void()> onOpenSettings,
                         QWidget* parent = nullptr,
                         settingspanel::DelayedScheduler scheduler = settingspanel::mainQueueScheduler());

    bool showCopiedPopover() const { return showCopiedPopover_; }
    // The popup's binding: true opens it at the copy button, false closes it.
    void setShowCopiedPopover(bool shown);
    // What the copy button runs.
    void copyCommand();

    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* settingsButton() const { return settingsButton_; }
    QWidget* popover() const { return popover_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<std::string> cacheCommand_;
    std::string copiedText_;
    std::function<void()> onOpenSettings_;
    settingspanel::DelayedScheduler scheduler_;
    bool showCopiedPopover_ = false;
    QPushButton* copyButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QFrame* popover_ = nullptr;
};

}  // namespace orvalis
