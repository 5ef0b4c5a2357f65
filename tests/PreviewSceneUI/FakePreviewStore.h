/*
 * Implements PreviewSceneStoreProtocol with fixed answers. Only the load state, scene, file URL
 * and pending camera action hold state. set() changes the first three and then calls
 * publishChange, so observers see one change per call. The other getters return constants (1,
 * false, true, an empty value, the origin). Every setter and command other than
 * setPendingCameraAction does nothing.
 */
#pragma once
// A store for the window tests: its load state, scene and file are set by hand and published
// like a real store's.

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"

namespace orvalis::test {

class FakePreviewStore final : public PreviewSceneStoreProtocol {
public:
    // The scene is replaced on every call and becomes null when omitted, but the file URL changes
    // only when one is given, so a later set without a file keeps the earlier URL.
    void set(PreviewSceneLoadState state, std::shared_ptr<scenegraph::Scene> scene = nullptr,
             std::optional<Url> file = std::nullopt) {
        loadState_ = state;
        scene_ = std::move(scene);
        if (file) currentFileURL_ = std::move(file);
        // Publishing after all three fields are assigned lets observers read a consistent state.
        publishChange();
    }

    const std::optional<Url>& currentFileURL() const override { return currentFileURL_; }
    std::shared_ptr<scenegraph::Scene> scene() const override { return scene_; }
    PreviewSceneLoadState loadState() const override { return loadState_; }
    bool isOrthographic() const override { return false; }
    void setIsOrthographic(bool) override {}
    double lightIntensity() const override { return 1; }
    void setLightIntensity(double) override {}
    const std::optional<CameraAction>& pendingCameraAction() const override { return action_; }
    void setPendingCameraAction(std::optional<CameraAction> value) override { action_ = std::move(value); }
    double defaultLightIntensity() const override { return 1; }
    std::vector<double> lightIntensityLevels() const override { return {1}; }
    bool supportsWireframe() const override { return false; }
    bool isWireframeEnabled() const override { return false; }
    void setIsWireframeEnabled(bool) override {}
    float modelRadius() const override { return 1; }
    scenegraph::Float3 modelCenter() const override { return {0, 0, 0}; }
    void resetCamera() override {}
    void toggleOrthographic() override {}
    void toggleWireframe() override {}
    void setViewOrientation(ViewOrientation) override {}
    void cycleLightIntensity() override {}
    // No action ever yields camera parameters here.
    std::optional<PreviewCameraParameters> cameraParameters(const CameraAction&) const override { return {}; }
    float fitDistance(float) const override { return 1; }
    bool disablesCameraControlForEmptyScene() const override { return false; }
    // Any scene counts as having content, whatever it holds.
    bool sceneHasContent(const scenegraph::Scene&) const override { return true; }
    void applySelectedAnimation() override {}

private:
    std::optional<Url> currentFileURL_;
    std::shared_ptr<scenegraph::Scene> scene_;
    // The store reports idle until the first set call.
    PreviewSceneLoadState loadState_ = PreviewSceneLoadState::idle;
    std::optional<CameraAction> action_;
};

}  // namespace orvalis::test
