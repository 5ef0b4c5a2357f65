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

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"
#include "PreviewSceneUI/ViewOrientation.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis {

// One circular 32 × 32 icon button without button chrome: accent-coloured on a faint
// accent disc while active, else in the primary colour on a clear background.
class ControlButton : public QAbstractButton {
    Q_OBJECT

public:
    // Where the icon comes from: a system symbol, or an image resource of the viewer kit
    // (":/orvalis/images/<name>.svg", drawn in the button's foreground colour).
    struct IconSource {
        enum class Kind { system, asset };
        Kind kind;
        std::string name;
        static IconSource system(std::string name) { return {Kind::system, std::move(name)}; }
        static IconSource asset(std::string name) { return {Kind::asset, std::move(name)}; }
        friend bool operator==(const IconSource&, const IconSource&) = default;
    };

    ControlButton(IconSource icon, bool isActive, std::function<void()> action, QWidget* parent = nullptr);

    const IconSource& iconSource() const { return icon_; }
    void setIconSource(IconSource icon);
    bool isActive() const { return isActive_; }
    void setActive(bool active);

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconSource icon_;
    bool isActive_;
    std::function<void()> action_;
};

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
    std::shared_ptr<int> aliveToken_ = std::make_shared<int>(0);
    UserDefaults::Subscription defaultsSubscription_;
    std::shared_ptr<void> otherProcessWatch_;
};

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

// The bar's divider: a line 20 points high in the secondary colour at 30 % opacity.
class ControlBarDivider : public QWidget {
    Q_OBJECT

public:
    explicit ControlBarDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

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
