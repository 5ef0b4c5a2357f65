#pragma once
// The preview program's controller: shows one glTF file at a time in an interactive scene
// view that the user orbits and zooms, plays the file's first animation and offers a menu
// of animations when there are two or more. It may be asked for another file before the
// last request has ended; the newest request always wins, and an overtaken request ends
// with the cancellation error without showing anything.
//
// Made with make() and held by shared pointer: the clamp timer and the menu's action hold
// it weakly. Main thread only; only the scene load runs elsewhere.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvalisExtension/PreviewAnimationSelectorView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Uuid.h"
#include "platform/quicklook/PreviewHost.h"
#include "platform/scenegraph/AnimationPlayer.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Vector.h"
#include "platform/ui/SceneView.h"
#include "scene-core/PreviewInteractiveCameraPreset.h"

namespace orvalis {

class PreviewViewController : public quicklook::PreviewingViewController,
                              public std::enable_shared_from_this<PreviewViewController> {
public:
    static std::shared_ptr<PreviewViewController> make();
    ~PreviewViewController() override;

    // Copies the handler, posts one task to the main queue and returns at once. The task
    // runs loadPreview and calls the handler exactly once: with none when the preview is
    // shown, else with the error (the cancellation error for an overtaken request).
    void preparePreviewOfFile(const Url& url, quicklook::PreviewCompletionHandler completionHandler) override;

    // The request flow; `done` is called exactly once, on the main queue.
    void loadPreview(const Url& url, std::function<void(Status)> done);
    // Puts a framed scene on screen.
    void applyScene(const std::shared_ptr<scenegraph::Scene>& scene, const std::shared_ptr<scenegraph::Node>& camera,
                    bool autoplay, const scenegraph::Float3& center, float radius);
    // Sets the orbit target, the vertical limits and the distance limits, then clamps once.
    void configureCameraTarget(const scenegraph::Float3& center, float radius);
    // Plays animation `index` of allGLTFAnimations on `scene` under selectedAnimationKey.
    void playAnimation(std::int64_t index, const std::shared_ptr<scenegraph::Scene>& scene);
    // Adds the hidden menu to the scene view (once, from loadView).
    void installAnimationSelector();
    // Gives the menu the current titles and selection.
    void refreshAnimationSelector();
    // Moves the point of view back into [zoomMinDistance, zoomMaxDistance] from orbitCenter.
    void clampCameraDistance();
    // (Re)starts the repeating 0.1 s clamp on the main queue.
    void startCameraClampTimer();

    // Fields, in declared order.
    Uuid loadID = Uuid::random();
    // Guarded: a window that deleted the view leaves these empty rather than dangling.
    QPointer<ui::SceneView> scnView;
    QPointer<AnimationSelectorHostView> animationSelectorHostView;
    scenegraph::Float3 orbitCenter{0, 0, 0};
    float zoomMinDistance = 0.1f;
    float zoomMaxDistance = 100.0f;
    float lastCameraRadius = 1.0f;
    const scenegraph::Float3 lastViewDirection = PreviewInteractiveCameraPreset::viewDirection();
    std::unique_ptr<dispatch::RepeatingTimer> cameraClampTimer;
    std::vector<std::shared_ptr<scenegraph::Scene>> retainedScenes;
    std::vector<std::shared_ptr<scenegraph::AnimationPlayer>> allGLTFAnimations;
    std::int64_t currentAnimationIndex = 0;
    std::optional<std::string> currentAnimationKey;
    const std::string selectedAnimationKey = "GLTFSourceAnimation_selected";

    // The running load's cancellation: raised by a newer request and by the controller's
    // going, which end the load where it is.
    dispatch::CancellationToken loadCancellation;

    // Tests: runs on the thread that measures a loaded scene, before it measures.
    std::function<void()> beforeMeasuringForTesting;
    // Tests: runs before each loaded scene is applied (between the load's return and the
    // main-queue step that applies it), as a newer request could start there.
    std::function<void()> beforeApplyForTesting;

protected:
    void loadView() override;

private:
    PreviewViewController() = default;
    // The menu's select action: holds the controller weakly.
    std::function<void(std::int64_t)> selectAction();
};

}  // namespace orvalis
