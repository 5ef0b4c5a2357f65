#pragma once
// A store whose every answer a test sets, for the viewer kit's tests: the load state, scene
// and file, the projection, the light levels, a wireframe form and the empty-scene policy.
// The setters and operations publish like a real store's; `publish` notifies by hand after
// a test changed the fields. The load state follows the scene (loaded with one, idle
// without) unless `state` is set.

#include <memory>
#include <optional>
#include <vector>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::test {

class FakePreviewStore final : public PreviewSceneStoreProtocol {
public:
    std::optional<Url> url;
    std::shared_ptr<scenegraph::Scene> currentScene;
    std::optional<PreviewSceneLoadState> state;
    bool orthographic = false;
    double light = 1.0;
    std::optional<CameraAction> pending;
    std::vector<double> levels{0.6, 1.0, 1.6, 2.5};
    bool wireframeSupported = false;
    bool wireframe = false;
    float radius = 1;
    scenegraph::Float3 centre{};
    bool emptyScenePolicy = false;
    bool hasContent = true;
    int wireframeToggles = 0;

    void publish(StoreProperty property = StoreProperty::other) { publishChange(property); }

    // Sets the load state, the scene and (when given) the file, then publishes once.
    void set(PreviewSceneLoadState newState, std::shared_ptr<scenegraph::Scene> scene = nullptr,
             std::optional<Url> file = std::nullopt) {
        state = newState;
        currentScene = std::move(scene);
        if (file) url = std::move(file);
        publish();
    }

    const std::optional<Url>& currentFileURL() const override { return url; }
    std::shared_ptr<scenegraph::Scene> scene() const override { return currentScene; }
    PreviewSceneLoadState loadState() const override {
        if (state) return *state;
        return currentScene ? PreviewSceneLoadState::loaded : PreviewSceneLoadState::idle;
    }
    bool isOrthographic() const override { return orthographic; }
    void setIsOrthographic(bool value) override { orthographic = value, publish(StoreProperty::isOrthographic); }
    double lightIntensity() const override { return light; }
    void setLightIntensity(double value) override { light = value, publish(StoreProperty::lightIntensity); }
    const std::optional<CameraAction>& pendingCameraAction() const override { return pending; }
    void setPendingCameraAction(std::optional<CameraAction> value) override {
        pending = value, publish(StoreProperty::pendingCameraAction);
    }
    double defaultLightIntensity() const override { return 1.0; }
    std::vector<double> lightIntensityLevels() const override { return levels; }
    bool supportsWireframe() const override { return wireframeSupported; }
    bool isWireframeEnabled() const override { return wireframe; }
    void setIsWireframeEnabled(bool value) override {
        wireframe = value, publish(StoreProperty::isWireframeEnabled);
    }
    float modelRadius() const override { return radius; }
    scenegraph::Float3 modelCenter() const override { return centre; }
    void resetCamera() override { setPendingCameraAction(CameraAction::reset()); }
    void toggleOrthographic() override {
        setIsOrthographic(!orthographic);
        setPendingCameraAction(CameraAction::toggleOrthographic());
    }
    void toggleWireframe() override {
        ++wireframeToggles;
        setIsWireframeEnabled(!wireframe);
    }
    void setViewOrientation(ViewOrientation o) override { setPendingCameraAction(CameraAction::orientation(o)); }
    void cycleLightIntensity() override {}
    std::optional<PreviewCameraParameters> cameraParameters(const CameraAction&) const override { return std::nullopt; }
    float fitDistance(float) const override { return 1; }
    bool disablesCameraControlForEmptyScene() const override { return emptyScenePolicy; }
    bool sceneHasContent(const scenegraph::Scene&) const override { return hasContent; }
    void applySelectedAnimation() override {}

    // A scene with a camera node of the viewer's name.
    static std::shared_ptr<scenegraph::Scene> sceneWithCamera() {
        auto scene = std::make_shared<scenegraph::Scene>();
        auto camera = scenegraph::Node::make("KestradaMainCamera");
        camera->setCamera(std::make_shared<scenegraph::Camera>());
        camera->setPosition({0, 0, 5});
        (void)scene->rootNode()->addChild(camera);
        return scene;
    }
};

}  // namespace orvalis::test
