/*
 * Builds an instruction card inside a translucent rounded background, adding each optional section
 * only when its inputs are present and always in the same order: header, extension list,
 * footnotes, command box, settings button. The copy button runs copyCommand, which puts the
 * command on the clipboard, opens the popup through setShowCopiedPopover and asks the injected
 * scheduler to close it after popoverMilliseconds. showCopiedPopover_ mirrors the popup:
 * setShowCopiedPopover writes it before acting, and the event filter clears it whenever the popup
 * hides. The popup, the copy button and the command box exist only when a command was given.
 */
#include "PreviewSceneUI/widgets/ShellInstructionCard.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "PreviewSceneUI/widgets/ShellExtensionToggleRow.h"
#include "platform/ui/SystemSymbols.h"

namespace orvalis {

using settingspanel::RoundedFrame;
using settingspanel::TextStyle;
using ui::Palette::Role;

namespace {

// A block indented 35 under the header, on a rounded grey background.
QFrame* indentedGreyBlock(const char* name, QVBoxLayout* cardLayout, QWidget* parent) {
    // The indent is a layout of its own, so the block keeps its rounded background while sitting
    // 35 in from the card's content edge; the card layout takes ownership of it.
    auto* indent = new QHBoxLayout();
    indent->setContentsMargins(35, 0, 0, 0);
    auto* block = RoundedFrame::grey(0.1, 12, parent);
    block->setObjectName(name);
    indent->addWidget(block);
    cardLayout->addLayout(indent);
    return block;
}

}  // namespace

// Only the command, the copied text, the settings action and the scheduler are kept; every other
// text is used once to build its label and is not stored.
ShellInstructionCard::ShellInstructionCard(std::string title, std::string description, std::string iconName,
                                           std::optional<std::string> extensionSectionTitle,
                                           std::optional<std::string> appDisplayName,
                                           std::vector<ShellExtensionItem> extensionItems,
                                           std::vector<std::string> footnotes,
                                           std::optional<std::string> cacheCommandHint,
                                           std::optional<std::string> cacheCommand, std::string copyCommandTitle,
                                           std::string copiedText, bool showSettingsButton,
                                           std::string settingsButtonTitle, std::function<void()> onOpenSettings,
                                           QWidget* parent, settingspanel::DelayedScheduler scheduler)
    : QFrame(parent),
      cacheCommand_(std::move(cacheCommand)),
      copiedText_(std::move(copiedText)),
      onOpenSettings_(std::move(onOpenSettings)),
      scheduler_(std::move(scheduler)) {
    setObjectName("ShellInstructionCard");
    // The card draws nothing itself: a rounded frame that fills it with no margins carries the
    // background, and every section is laid out inside that frame.
    auto* background = new RoundedFrame(Role::WindowBackground, 0.7, 12, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto* card = new QVBoxLayout(background);
    card->setSpacing(12);

    // Header.
    auto* header = new QWidget(background);
    header->setObjectName("header");
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = settingspanel::symbolLabel(iconName, 24, Role::Accent, header);
    icon->setFixedSize(30, 30);
    icon->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    titles->setContentsMargins(5, 0, 0, 0);
    titles->addWidget(settingspanel::textLabel(title, TextStyle::Headline, false, header));
    titles->addWidget(settingspanel::textLabel(description, TextStyle::Body, true, header));
    // Stretch factor 1 gives the titles all the width the icon leaves.
    headerRow->addLayout(titles, 1);
    card->addWidget(header);

    // Extension section: needs both a title and items.
    if (extensionSectionTitle && !extensionItems.empty()) {
        auto* block = indentedGreyBlock("extensionSection", card, background);
        auto* column = new QVBoxLayout(block);
        column->setSpacing(8);
        auto* sectionTitle = settingspanel::textLabel(*extensionSectionTitle, TextStyle::Body, true, block);
        sectionTitle->setObjectName("extensionSectionTitle");
        sectionTitle->setContentsMargins(0, 5, 0, 0);
        column->addWidget(sectionTitle);
        // The app row and its divider appear only with a display name; the divider's colour is
        // Secondary at 40% opacity, taken from the palette once when the card is built.
        if (appDisplayName) {
            auto* appRow = new QWidget(block);
            appRow->setObjectName("appRow");
            auto* appLayout = new QHBoxLayout(appRow);
            appLayout->setContentsMargins(0, 0, 0, 0);
            auto* cube = settingspanel::symbolLabel("cube.fill", 16, Role::Secondary, appRow);
            cube->setFixedSize(20, 20);
            cube->setAlignment(Qt::AlignCenter);
            appLayout->addWidget(cube);
            appLayout->addWidget(settingspanel::textLabel(*appDisplayName, TextStyle::Body, false, appRow));
            appLayout->addStretch(1);
            column->addWidget(appRow);
            auto* divider = new QFrame(block);
            divider->setObjectName("divider");
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            QPalette dividerPalette = divider->palette();
            dividerPalette.setColor(QPalette::WindowText,
                                    ui::Palette::withOpacity(ui::Palette::color(Role::Secondary, this), 0.4));
            divider->setPalette(dividerPalette);
            column->addWidget(divider);
        }
        for (const ShellExtensionItem& item : extensionItems) {
            auto* indent = new QHBoxLayout();
            indent->setContentsMargins(20, 0, 0, 0);
            // Each item is copied into its row, indented another 20 inside the block; the rows are
            // children of the block and go with the card.
            indent->addWidget(new ShellExtensionToggleRow(item, block));
            column->addLayout(indent);
        }
    }

    // Footnotes.
    if (!footnotes.empty()) {
        // Footnotes sit on a plain widget rather than a grey block, pushed 35 in and 5 down by the
        // widget's own margins.
        auto* block = new QWidget(background);
        block->setObjectName("footnotes");
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(35, 5, 0, 0);
        column->setSpacing(4);
        for (const std::string& footnote : footnotes) {
            auto* row = new QHBoxLayout();
            row->setAlignment(Qt::AlignTop);
            // The symbol is aligned to the top so it stays beside the first line of a footnote
            // that runs over several lines; the text gets stretch 1 and takes the remaining width.
            row->addWidget(settingspanel::symbolLabel("info.circle", 11, Role::Secondary, block), 0, Qt::AlignTop);
            auto* line = settingspanel::textLabel(footnote, TextStyle::Caption2, true, block);
            line->setObjectName("footnote");
            row->addWidget(line, 1);
            column->addLayout(row);
        }
        card->addWidget(block);
    }

    // Command box: a hint alone shows nothing.
    if (cacheCommand_) {
        auto* block = indentedGreyBlock("commandBox", card, background);
        auto* column = new QVBoxLayout(block);
        column->setSpacing(10);
        if (cacheCommandHint) {
            auto* hint = settingspanel::textLabel(*cacheCommandHint, TextStyle::Caption, true, block);
            hint->setObjectName("commandHint");
            column->addWidget(hint);
        }
        auto* row = new QHBoxLayout();
        auto* command = new QLabel(QString::fromStdString(*cacheCommand_), block);
        command->setObjectName("command");
        // Plain text, so the command is shown exactly as given and never read as rich text.
        command->setTextFormat(Qt::PlainText);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The fixed-width font is scaled to 85% of the card's point size; a font sized in pixels
        // reports a point size of -1, and then the system fixed font keeps its own size.
        if (font().pointSizeF() > 0) mono.setPointSizeF(font().pointSizeF() * 0.85);
        command->setFont(mono);
        command->setMargin(8);
        command->setStyleSheet("QLabel { background: rgba(0,0,0,0.05); border-radius: 4px; }");
        row->addWidget(command);
        row->addStretch(1);
        copyButton_ = new QPushButton(ui::SystemSymbols::icon("doc.on.doc", ui::Palette::color(Role::Primary, this)),
                                      QString::fromStdString(copyCommandTitle), block);
        copyButton_->setObjectName("copyButton");
        // The card is the connection's context, so the connection ends when the card is destroyed.
        connect(copyButton_, &QPushButton::clicked, this, [this] { copyCommand(); });
        row->addWidget(copyButton_);
        column->addLayout(row);

        // A child of the copy button with the Qt::Popup flag: it shows as its own window, closes
        // when the user clicks outside it, and is destroyed with the button.
        popover_ = new QFrame(copyButton_, Qt::Popup);
        popover_->setObjectName("copiedPopover");
        popover_->setFrameShape(QFrame::StyledPanel);
        auto* popoverLayout = new QVBoxLayout(popover_);
        popoverLayout->setContentsMargins(8, 8, 8, 8);
        popoverLayout->addWidget(new QLabel(QString::fromStdString(copiedText_), popover_));
        // Filtering the popup's events lets the card see every hide, including the one Qt makes on
        // an outside click.
        popover_->installEventFilter(this);
    }

    // Settings button: shown even without an action, then it does nothing.
    if (showSettingsButton) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(35, 0, 0, 0);
        settingsButton_ = new QPushButton(QString::fromStdString(settingsButtonTitle), background);
        settingsButton_->setObjectName("settingsButton");
        settingsButton_->setFlat(true);
        const QColor accent = ui::Palette::color(Role::Accent, this);
        settingsButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; "
                                                      "padding: 8px 16px; }")
                                           .arg(accent.name()));
        // The action is checked at each click, so an empty action leaves the button visible but
        // inert.
        connect(settingsButton_, &QPushButton::clicked, this, [this] {
            if (onOpenSettings_) onOpenSettings_();
        });
        row->addWidget(settingsButton_);
        row->addStretch(1);
        card->addLayout(row);
    }
}

// The flag is stored before the null check, so a card without a command box still records the
// value although nothing shows.
void ShellInstructionCard::setShowCopiedPopover(bool shown) {
    showCopiedPopover_ = shown;
    if (!popover_) return;
    // Showing an already visible popup or hiding a hidden one does nothing, so a second copy
    // leaves an open popup where it is.
    if (shown && !popover_->isVisible()) {
        // The popup is sized first so its width is known, then centred under the button in global
        // coordinates: a 100-wide button at global x 400 and a 60-wide popup give x = 400 + (100 −
        // 60) / 2 = 420, with y at the button's bottom edge.
        popover_->adjustSize();
        const QPoint below = copyButton_->mapToGlobal(QPoint(0, copyButton_->height()));
        popover_->move(below.x() + (copyButton_->width() - popover_->width()) / 2, below.y());
        popover_->show();
    } else if (!shown && popover_->isVisible()) {
        popover_->hide();
    }
}

// Only the popup's Hide events change state; every event, that one included, then goes on to the
// base class's filter.
bool ShellInstructionCard::eventFilter(QObject* watched, QEvent* event) {
    // Closing the popup (the user's dismissal included) writes the flag back.
    if (watched == popover_ && event->type() == QEvent::Hide) showCopiedPopover_ = false;
    return QFrame::eventFilter(watched, event);
}

void ShellInstructionCard::copyCommand() {
    // A card built without a command does nothing here.
    if (!cacheCommand_) return;
    settingspanel::copyToClipboard(*cacheCommand_);
    setShowCopiedPopover(true);
    // Each copy schedules its own hide; none is cancelled.
    QPointer<ShellInstructionCard> guard(this);
    // The guard makes a hide that fires after the card is gone do nothing. With copies at 0 ms and
    // 600 ms, the first hide closes the popup at 1000 ms, only 400 ms after the second copy.
    scheduler_(popoverMilliseconds, [guard] {
        if (guard) guard->setShowCopiedPopover(false);
    });
}

}  // namespace orvalis
