#pragma once
// The camera control bar: a capsule-shaped row of circular buttons that floats over the
// scene. Its buttons reset the camera, switch the projection, switch a wireframe form when
// the store has one, step the light level and turn the camera to one of six view
// directions; each press first calls the bar's `onInteraction`, then the store's
// operation. The bar reads the store through its interface and draws itself again on
// every change notice; it holds no state of its own.
//
// Main thread only. Every widget here that subscribes to the store or to the user
// defaults ends its subscription before it goes.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"
#include "PreviewSceneUI/widgets/ControlBarDivider.h"
#include "PreviewSceneUI/widgets/ControlButton.h"
#include "PreviewSceneUI/widgets/LightingControlButton.h"
#include "PreviewSceneUI/widgets/ViewOrientationButton.h"
#include "platform/foundation/UserDefaults.h"
#include "scene-core/ViewOrientation.h"

namespace orvalis {

class CameraControlBar : public QWidget {
    Q_OBJECT

public:
    // `onInteraction` runs first on every press; `trailingAccessory` (taken over, may be
    // none) ends the row after a divider. `defaults` holds "cameraLabelStyle".
    CameraControlBar(std::shared_ptr<PreviewSceneStoreProtocol> store, std::function<void()> onInteraction,
                     QWidget* trailingAccessory = nullptr, QWidget* parent = nullptr,
                     UserDefaults& defaults = UserDefaults::standard());
    ~CameraControlBar() override;

    const std::shared_ptr<PreviewSceneStoreProtocol>& store() const { return store_; }
    // The buttons of the row, for the host and for tests.
    ControlButton* resetButton() const { return resetButton_; }
    ControlButton* projectionButton() const { return projectionButton_; }
    ControlButton* wireframeButton() const { return wireframeButton_; }
    LightingControlButton* lightingButton() const { return lightingButton_; }
    const std::vector<ViewOrientationButton*>& orientationButtons() const { return orientationButtons_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // The capsule, inside the room left for its shadow.
    QRectF capsuleRect() const;

    std::shared_ptr<PreviewSceneStoreProtocol> store_;
    std::function<void()> onInteraction_;
    StoreSubscription subscription_;
    ControlButton* resetButton_ = nullptr;
    ControlButton* projectionButton_ = nullptr;
    ControlButton* wireframeButton_ = nullptr;
    LightingControlButton* lightingButton_ = nullptr;
    std::vector<ViewOrientationButton*> orientationButtons_;
};

}  // namespace orvalis
