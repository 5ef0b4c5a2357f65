#pragma once
// The document store of one viewer window: loads the window's .gltf file through the scene
// loader, frames it with an interactive camera, keeps the file's animations and plays the
// chosen one, and holds the camera and light state that the window's controls change.
//
// Main thread only (the main queue); no locks. What grows with the model (loading it,
// measuring its bounds) runs on the background executor; the main queue only publishes.
// A store is always shared-owned (`create`): its load task holds it weakly, so a window
// closed during a load releases its store at once. A store that goes cancels its load
// task, which stops the loader's work and publishes nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scenegraph/AnimationPlayer.h"
#include "scene-core/PreviewSceneBounds.h"
#include "scene-loading/GltfSceneOutput.h"

namespace orvalis {

class OrvalisStore final : public PreviewSceneStoreProtocol, public std::enable_shared_from_this<OrvalisStore> {
public:
    // The light levels, in the order cycleLightIntensity steps through them.
    static constexpr double lightLevels[] = {0.6, 1.0, 1.6, 2.5};
    static constexpr double neutralLightIntensity = 1.0;
    static constexpr const char* selectedAnimationKey = "OrvalisSelectedAnimation";

    // `defaults` holds "defaultProjection" and must outlive the store.
    static std::shared_ptr<OrvalisStore> create(UserDefaults& defaults = UserDefaults::standard());
    ~OrvalisStore() override;

    // Starts loading `url`, cancelling the load in progress: the older load publishes
    // nothing, even when it finishes. The load runs in a task on the main queue.
    void open(const Url& url);
    // The window of this store closes: cancels the load and lets go of the scene and its
    // animations at once, before the window's views go, without telling the subscribers
    // (which go with the window). A scene view that goes while someone still holds its
    // scene reads its textures back from the GPU for them, which a scene that goes with the
    // window never needs.
    void close();
    // Plays animation `index` of the loaded scene for ever; nothing when the index is out of
    // range or no scene is loaded.
    void selectAnimation(std::int64_t index);
    // Frames a newly loaded scene, whose bounds the load measured on the background
    // executor: reads "defaultProjection" anew and adds the interactive camera node to the
    // scene's root.
    void configureCamera(scenegraph::Scene& scene, const PreviewSceneBounds& bounds);

    // Called on the thread that measures a loaded scene, before it measures (tests).
    std::function<void()> beforeMeasuringForTesting;

    // Published besides the interface's properties.
    const std::vector<std::string>& animationNames() const { return animationNames_; }
    std::int64_t selectedAnimationIndex() const { return selectedAnimationIndex_; }

    // The interface.
    const std::optional<Url>& currentFileURL() const override { return currentFileURL_; }
    std::shared_ptr<scenegraph::Scene> scene() const override { return scene_; }
    PreviewSceneLoadState loadState() const override { return loadState_; }
    bool isOrthographic() const override { return isOrthographic_; }
    void setIsOrthographic(bool value) override;
    double lightIntensity() const override { return lightIntensity_; }
    void setLightIntensity(double value) override;
    const std::optional<CameraAction>& pendingCameraAction() const override { return pendingCameraAction_; }
    void setPendingCameraAction(std::optional<CameraAction> value) override;
    double defaultLightIntensity() const override { return neutralLightIntensity; }
    std::vector<double> lightIntensityLevels() const override;
    bool supportsWireframe() const override { return false; }
    bool isWireframeEnabled() const override { return false; }
    void setIsWireframeEnabled(bool) override {}  // no wireframe form: ignored
    float modelRadius() const override { return modelRadius_; }
    scenegraph::Float3 modelCenter() const override { return modelCenter_; }
    void resetCamera() override;
    void toggleOrthographic() override;
    void toggleWireframe() override {}
    void setViewOrientation(ViewOrientation orientation) override;
    void cycleLightIntensity() override;
    std::optional<PreviewCameraParameters> cameraParameters(const CameraAction& action) const override;
    float fitDistance(float halfFieldOfView) const override;
    bool disablesCameraControlForEmptyScene() const override { return false; }
    bool sceneHasContent(const scenegraph::Scene&) const override { return true; }
    void applySelectedAnimation() override { selectAnimation(selectedAnimationIndex_); }

private:
    explicit OrvalisStore(UserDefaults& defaults);
    struct LoadTask;
    static void runLoadTask(std::weak_ptr<OrvalisStore> weakStore, std::shared_ptr<LoadTask> task, Url url);
    // On the main queue: publishes a load's result, unless the load was cancelled meanwhile.
    static void publishLoad(const std::weak_ptr<OrvalisStore>& weakStore, const std::shared_ptr<LoadTask>& task,
                            Result<GltfSceneOutput> result, const PreviewSceneBounds& bounds);

    UserDefaults& defaults_;
    std::optional<Url> currentFileURL_;
    std::shared_ptr<scenegraph::Scene> scene_;
    PreviewSceneLoadState loadState_ = PreviewSceneLoadState::idle;
    bool isOrthographic_ = false;
    double lightIntensity_ = neutralLightIntensity;
    std::optional<CameraAction> pendingCameraAction_;
    scenegraph::Float3 modelCenter_{0, 0, 0};
    float modelRadius_ = 1.0f;
    std::shared_ptr<LoadTask> loadTask_;
    std::vector<std::shared_ptr<scenegraph::AnimationPlayer>> animations_;
    std::vector<std::string> animationNames_;
    std::int64_t selectedAnimationIndex_ = 0;
};

}  // namespace orvalis
