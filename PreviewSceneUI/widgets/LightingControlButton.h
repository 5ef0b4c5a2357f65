#pragma once
// The light level button of the camera control bar. Main thread only; it ends its store
// subscription before it goes.

#include <QAbstractButton>
#include <functional>
#include <memory>
#include <vector>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"

namespace orvalis {

// The light level button: the two-layer "light.max" symbol whose rays show the level.
class LightingControlButton : public QAbstractButton {
    Q_OBJECT

public:
    LightingControlButton(std::shared_ptr<PreviewSceneStoreProtocol> store, std::function<void()> onInteraction,
                          QWidget* parent = nullptr);
    ~LightingControlButton() override;

    // Neutral while `level` is within 0.01 of `defaultLevel`.
    static bool isNeutral(double level, double defaultLevel);
    // Between 0.2 and 1: where `level` stands between the lowest and highest of `levels`
    // (`defaultLevel` for both when the list is empty).
    static double fillLevel(double level, double defaultLevel, const std::vector<double>& levels);

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<PreviewSceneStoreProtocol> store_;
    std::function<void()> onInteraction_;
    StoreSubscription subscription_;
};

}  // namespace orvalis
