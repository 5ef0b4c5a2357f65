#pragma once
// The whole content of a viewer window, written once against the store interface so that any
// document store can drive it. Layers, back to front: a translucent background; the scene, or
// the failure symbol, or the empty-window texts; a progress indicator while a file loads and
// until its scene is first drawn (its upload to the GPU included: the scene view then draws
// no progress of its own, so that the window shows one indicator throughout); the
// top-trailing and top-leading overlay slots that the embedder fills; the camera control bar
// with an optional trailing accessory (only while a scene is loaded); an invisible
// pointer-tracking layer; an invisible reader of the title-bar height. It titles its window
// with the file's name.
//
// The control bar shows when the pointer moves and hides again 2.8 s later unless the pointer
// rests on the bar or on the top-leading overlay; the pointer leaving the window hides it at
// once. A menu opened from the bar or the overlay keeps it shown until the menu closes. A
// hidden bar lets clicks through to the scene. Changes of the store's load state drive
// the bar (the state found when the host is made does not: a host made over a loaded store
// shows the bar and schedules no hide until the first pointer activity). In the failed state
// the accessory (the embedder's open-with control) stays offered under the failure symbol, so
// that a file this viewer cannot show can still be opened elsewhere.
//
// Where OpenGL views cannot be shown (ui::openGLSupport), a window with a file shows, in place
// of the scene, the failure symbol with the reason in words and the accessory; no scene view,
// progress or control bar.
//
// Main thread only. The delayed hide runs on the main queue; destroying the host cancels it.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"
#include "platform/foundation/Dispatch.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace orvalis {

namespace ui {
class SceneView;
}

class MouseActivityTrackingView;
class WindowStyleAccessor;
class WindowTopInsetReader;

class ScenePreviewWindowHost : public QWidget {
public:
    using Store = PreviewSceneStoreProtocol;
    using InteractionCallback = std::function<void()>;
    // Content of the top-trailing corner, given the store; none leaves it empty.
    using OverlayMaker = std::function<QWidget*(Store&)>;
    // Content of the top-leading corner, given the store and the interaction callback.
    using TopLeadingOverlayMaker = std::function<QWidget*(Store&, InteractionCallback)>;
    // Extra control at the trailing end of the control bar; may answer none.
    using AccessoryMaker = std::function<QWidget*(Store&, InteractionCallback)>;

    // The scene view and the control bar: the kit's SceneKitPreviewView and CameraControlBar
    // unless replaced (tests put lighter widgets in their place).
    using SceneViewMaker = std::function<QWidget*(const std::shared_ptr<Store>&, std::shared_ptr<scenegraph::Scene>)>;
    using ControlBarMaker =
        std::function<QWidget*(const std::shared_ptr<Store>&, InteractionCallback, QWidget* accessory)>;
    static void setSceneViewMaker(SceneViewMaker maker);
    static void setControlBarMaker(ControlBarMaker maker);

    // Delayed work on the main queue; replaceable so that tests move time themselves.
    using Scheduler = std::function<std::shared_ptr<dispatch::WorkItem>(dispatch::Clock::duration, std::function<void()>)>;
    static Scheduler defaultScheduler();

    static constexpr double controlBarAutoHideDelay = 2.8;  // seconds
    static constexpr int fadeMilliseconds = 200;

    ScenePreviewWindowHost(std::shared_ptr<Store> store, QString emptyTitle, QString emptySubtitle,
                           OverlayMaker overlay, TopLeadingOverlayMaker topLeadingOverlay,
                           AccessoryMaker controlBarTrailingAccessory, QWidget* parent = nullptr);
    ScenePreviewWindowHost(std::shared_ptr<Store> store, QString emptyTitle, QString emptySubtitle,
                           OverlayMaker overlay, TopLeadingOverlayMaker topLeadingOverlay, QWidget* parent = nullptr);
    ScenePreviewWindowHost(std::shared_ptr<Store> store, QString emptyTitle, QString emptySubtitle,
                           OverlayMaker overlay, QWidget* parent = nullptr);
    ScenePreviewWindowHost(std::shared_ptr<Store> store, QString emptyTitle, QString emptySubtitle,
                           QWidget* parent = nullptr);
    ~ScenePreviewWindowHost() override;

    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

    // View state.
    bool isControlBarVisible() const { return isControlBarVisible_; }
    bool isHoveringControlBar() const { return isHoveringControlBar_; }
    bool isHoveringTopLeadingOverlay() const { return isHoveringTopLeadingOverlay_; }

    // The layers as they stand (none when absent).
    QWidget* mainContent() const { return mainContent_; }
    QWidget* progressIndicator() const { return progress_; }
    QWidget* controlBar() const { return controlBar_; }
    QWidget* controlBarAccessory() const { return accessory_; }
    QWidget* topLeadingOverlay() const { return topLeadingContainer_; }
    QWidget* topTrailingOverlay() const { return topTrailingContainer_; }
    MouseActivityTrackingView* trackingView() const { return tracking_; }
    // The bar's opacity now (it fades over 0.2 s).
    double controlBarOpacity() const;

    // The auto-hide operations (also reached through the pointer and hover events).
    void showControlBar();
    void scheduleControlBarHide();
    void cancelControlBarHide();
    void hideControlBarIfIdle();
    void handlePointerExit();
    void handleLoadStateChange(PreviewSceneLoadState state);
    void setHoveringControlBar(bool hovering);
    void setHoveringTopLeadingOverlay(bool hovering);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void storeChanged();
    void rebuildContent();
    // Shown while the store loads, and once it has loaded until the scene view (when the main
    // content has one) has drawn the scene.
    void updateProgressIndicator();
    // The failure symbol, `message` under it (when not empty), then the accessory.
    QWidget* makeFailureContent(const QString& message);
    void rebuildControlBar();
    void setControlBarVisible(bool visible, bool animated);
    void layoutLayers();
    QString windowTitleForStore() const;
    // Whether a menu opened from the bar or the top-leading overlay is on screen; while one
    // is, the bar stays shown.
    bool isOwnMenuOpen() const;

    std::shared_ptr<Store> store_;
    QString emptyTitle_, emptySubtitle_;
    OverlayMaker overlay_;
    TopLeadingOverlayMaker topLeadingOverlay_;
    AccessoryMaker accessoryMaker_;
    Scheduler scheduler_;

    bool isControlBarVisible_ = true;
    bool isHoveringControlBar_ = false;
    bool isHoveringTopLeadingOverlay_ = false;
    std::shared_ptr<dispatch::WorkItem> hideControlBarWorkItem_;
    double topInset_ = 0;

    StoreSubscription subscription_;
    PreviewSceneLoadState shownLoadState_;
    std::shared_ptr<scenegraph::Scene> shownScene_;
    bool contentBuilt_ = false;

    QPointer<QWidget> mainContent_;
    // The scene view of the main content until it has drawn its scene for the first time.
    QPointer<ui::SceneView> sceneAwaitingPicture_;
    QPointer<QWidget> progress_;
    QPointer<QWidget> controlBar_;
    QPointer<QWidget> accessory_;
    QGraphicsOpacityEffect* barOpacity_ = nullptr;
    QPointer<QPropertyAnimation> barAnimation_;
    QWidget* topLeadingContainer_ = nullptr;
    QWidget* topTrailingContainer_ = nullptr;
    MouseActivityTrackingView* tracking_ = nullptr;
    WindowStyleAccessor* styleAccessor_ = nullptr;
    WindowTopInsetReader* insetReader_ = nullptr;
};

}  // namespace orvalis
