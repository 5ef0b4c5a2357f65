/*
 * Lays out one extension in a margin-free row: a 16-point symbol centred in a 20 × 20 box, the
 * name, a stretch, then a disabled check box set once from the item's enabled flag.
 */
#include "PreviewSceneUI/widgets/ShellExtensionToggleRow.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include "PreviewSceneUI/widgets/SettingsPanelLayout.h"

namespace orvalis {

ShellExtensionToggleRow::ShellExtensionToggleRow(ShellExtensionItem item, QWidget* parent)
    : QWidget(parent), item_(std::move(item)) {
    // The object name is the item's id, so a row can be found by the extension it shows.
    setObjectName(QString::fromStdString(item_.id));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = settingspanel::symbolLabel(item_.iconName, 16, ui::Palette::Role::Secondary, this);
    icon->setFixedSize(20, 20);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addWidget(settingspanel::textLabel(item_.extensionName, settingspanel::TextStyle::Body, false, this));
    layout->addStretch(1);
    // Shows the state only: bound to the item's value and disabled.
    toggle_ = new QCheckBox(this);
    toggle_->setChecked(item_.isEnabled);
    toggle_->setEnabled(false);
    layout->addWidget(toggle_);
}

}  // namespace orvalis
