#pragma once
// The guide's card: where the preview and thumbnail programs come from, folder
// authorization and the thumbnail refresh. Main thread only.

#include <QWidget>

#include "PreviewSceneUI/widgets/RoundedFrame.h"

class QPushButton;

namespace orvalis {

class GltfExtensionSettingsCard : public settingspanel::RoundedFrame {
    Q_OBJECT

public:
    explicit GltfExtensionSettingsCard(QWidget* parent = nullptr);

    // The folder panel; each chosen folder is authorized in turn, one alert per failure.
    void presentAuthorizePanel();

    QPushButton* openSettingsButton() const { return openSettingsButton_; }
    QPushButton* authorizeButton() const { return authorizeButton_; }
    QPushButton* refreshButton() const { return refreshButton_; }

private:
    void updateRefreshButton(bool refreshing);
    QPushButton* openSettingsButton_ = nullptr;
    QPushButton* authorizeButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
};

}  // namespace orvalis
