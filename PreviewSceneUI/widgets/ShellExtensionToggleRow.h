#pragma once
// One extension in an instruction card: its symbol, its name and a switch that shows
// whether it is enabled and cannot be changed. Main thread only.

#include <QWidget>

#include "PreviewSceneUI/ShellExtensionItem.h"

class QCheckBox;

namespace orvalis {

class ShellExtensionToggleRow : public QWidget {
    Q_OBJECT

public:
    explicit ShellExtensionToggleRow(ShellExtensionItem item, QWidget* parent = nullptr);
    const ShellExtensionItem& item() const { return item_; }
    QCheckBox* toggle() const { return toggle_; }

private:
    ShellExtensionItem item_;
    QCheckBox* toggle_ = nullptr;
};

}  // namespace orvalis
