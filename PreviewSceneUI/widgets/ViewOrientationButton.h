#pragma once
// A view-direction button of the camera control bar. Main thread only; it ends its
// subscriptions before it goes.

#include <QAbstractButton>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"
#include "platform/foundation/UserDefaults.h"
#include "scene-core/ViewOrientation.h"

namespace orvalis {

// One circular caption button for a view direction. The caption follows the
// "cameraLabelStyle" setting, read each time the button is drawn; a change of the setting,
// by this process or another, draws the button again.
class ViewOrientationButton : public QAbstractButton {
    Q_OBJECT

public:
    ViewOrientationButton(ViewOrientation orientation, std::shared_ptr<PreviewSceneStoreProtocol> store,
                          std::function<void()> onInteraction, UserDefaults& defaults = UserDefaults::standard(),
                          QWidget* parent = nullptr);
    ~ViewOrientationButton() override;

    ViewOrientation orientation() const { return orientation_; }
    // The caption of `orientation` under the stored "cameraLabelStyle" text (none when the
    // key is missing): "English" and "Chinese" select their captions, anything else the
    // axis captions. UTF-8.
    static std::string orientationLabel(ViewOrientation orientation, const std::optional<std::string>& storedStyle);
    // The caption as the button draws it now.
    QString caption() const;

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ViewOrientation orientation_;
    std::shared_ptr<PreviewSceneStoreProtocol> store_;
    std::function<void()> onInteraction_;
    UserDefaults& defaults_;
    UserDefaults::Subscription defaultsSubscription_;
};

}  // namespace orvalis
