#pragma once
// The viewer's scene view: shows the store's scene in an interactive SceneView, lights it
// with three named lights that follow the store's light level, switches the wireframe
// nodes of stores that have them, plays animations only for glTF files, keeps the user's
// camera control usable and carries out the camera requests that the store publishes.
//
// The widget holds the store through its interface and subscribes to its change notices.
// While the store has a scene it hosts one platform view (a SceneView) with its
// coordinator, made in the construction or at the first notice that brings a scene
// ("make"); every later notice runs the update step on it. When the store's scene
// becomes none, the platform view and its coordinator are discarded, and a new pair is
// made for the next scene. The update step never writes to the store: its store calls
// are posted to the main queue.
//
// Main thread only. The subscription ends before the widget goes; the store may outlive
// it, and work posted by the widget finds it gone and does nothing.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"
#include "platform/ui/SceneView.h"

namespace orvalis {

class SceneKitPreviewView : public QWidget {
    Q_OBJECT

public:
    // What the view last applied to its platform view; one per platform view.
    struct Coordinator {
        std::optional<double> lastLightIntensity;
        std::optional<bool> lastWireframeEnabled;
        bool cameraControlDisabledForEmptyScene = false;
        bool needsCameraControllerRecovery = false;
    };

    // Node names the view makes or looks for.
    static constexpr const char* cameraNodeName = "KestradaMainCamera";
    static constexpr const char* ambientLightName = "PreviewSceneAmbientLight";
    static constexpr const char* keyLightName = "PreviewSceneKeyLight";
    static constexpr const char* fillLightName = "PreviewSceneFillLight";
    static constexpr const char* wireframeRootName = "STEPWireframeRoot";
    static constexpr const char* modelRootName = "STEPModelRoot";

    explicit SceneKitPreviewView(std::shared_ptr<PreviewSceneStoreProtocol> store, QWidget* parent = nullptr);
    ~SceneKitPreviewView() override;

    const std::shared_ptr<PreviewSceneStoreProtocol>& store() const { return store_; }
    // The platform view and its coordinator; none while the store has no scene.
    ui::SceneView* sceneView() const { return sceneView_; }
    const Coordinator* coordinator() const { return coordinator_.get(); }

private:
    void storeChanged();
    void makePlatformView(std::shared_ptr<scenegraph::Scene> scene);
    void updatePlatformView(const std::shared_ptr<scenegraph::Scene>& scene);
    void discardPlatformView();

    std::shared_ptr<PreviewSceneStoreProtocol> store_;
    StoreSubscription subscription_;
    QPointer<ui::SceneView> sceneView_;
    std::unique_ptr<Coordinator> coordinator_;
};

}  // namespace orvalis
