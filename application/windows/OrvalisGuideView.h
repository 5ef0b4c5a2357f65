#pragma once
// The Settings window's guide tab. Main thread only.

#include <QScrollArea>

#include "application/windows/GltfExtensionSettingsCard.h"

namespace orvalis {

class OrvalisGuideView : public QScrollArea {
    Q_OBJECT

public:
    explicit OrvalisGuideView(QWidget* parent = nullptr);
    GltfExtensionSettingsCard* extensionCard() const { return card_; }

private:
    GltfExtensionSettingsCard* card_ = nullptr;
};

}  // namespace orvalis
