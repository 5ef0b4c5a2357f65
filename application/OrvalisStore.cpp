/*
 * Implements the window's document store: open publishes a reset of each property, then queues
 * runLoadTask on the main queue. runLoadTask hands the file to the scene loader with the
 * background executor and the task's token. The loader's callback measures the scene there and
 * passes the result back to the main queue for publishLoad, which frames the camera, then
 * publishes animations, scene and load state in that order. loadTask_ marks the one load still
 * allowed to publish, and every step checks it, because a subscriber told of a change may call
 * open again. Camera actions become placements built from the stored model center and radius.
 */
#include "application/OrvalisStore.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "PreviewSceneUI/DefaultProjection.h"
#include "scene-core/AnimationPlayback.h"
#include "scene-core/PreviewCameraPlacement.h"
#include "scene-core/PreviewInteractiveCameraPreset.h"
#include "scene-core/PreviewSceneCameraFactory.h"
#include "scene-loading/GltfSceneLoader.h"

namespace orvalis {
namespace {

// A light intensity within 0.01 of a level counts as that level, so values such as 1.0000001 still
// step on to the next one.
constexpr double kLevelTolerance = 0.01;

}  // namespace

// One load: its cancellation flag, shared with the loader.
struct OrvalisStore::LoadTask {
    // The loader gets this token itself, so cancelling the task also stops the loader's work, not
    // only the publishing.
    dispatch::CancellationToken token;
    void cancel() const { token.cancel(); }
    bool isCancelled() const { return token.isCancelled(); }
};

// The constructor is private, so every store is made here and owned by a shared_ptr; open relies
// on that, because weak_from_this gives an empty pointer for a store not shared-owned.
std::shared_ptr<OrvalisStore> OrvalisStore::create(UserDefaults& defaults) {
    return std::shared_ptr<OrvalisStore>(new OrvalisStore(defaults));
}

OrvalisStore::OrvalisStore(UserDefaults& defaults) : defaults_(defaults) {}

// The load holds the store only weakly, so this cancel is what stops the loader once the store is
// gone.
OrvalisStore::~OrvalisStore() {
    if (loadTask_) loadTask_->cancel();
}

// Publishes no change: the subscribers go with the window.
void OrvalisStore::close() {
    if (loadTask_) loadTask_->cancel();
    loadTask_.reset();
    scene_.reset();
    animations_.clear();
}

void OrvalisStore::open(const Url& url) {
    // A subscriber may open another file from inside one of the notices below; the newer
    // open then stands and this one stops where it is.
    auto task = std::make_shared<LoadTask>();
    // Captures the local task by reference; it is true once a later open (from inside a
    // subscriber) has cancelled this task.
    const auto overtaken = [this, &task] { return task->isCancelled(); };
    // The older load is cancelled before loadTask_ is replaced, so it can no longer publish even
    // if it finishes.
    if (loadTask_) loadTask_->cancel();
    loadTask_ = task;

    currentFileURL_ = url;
    publishChange(StoreProperty::currentFileURL);
    if (overtaken()) return;
    loadState_ = PreviewSceneLoadState::loading;
    publishChange(StoreProperty::loadState);
    if (overtaken()) return;
    scene_ = nullptr;
    publishChange(StoreProperty::scene);
    if (overtaken()) return;
    animations_.clear();
    animationNames_.clear();
    publishChange();
    if (overtaken()) return;
    selectedAnimationIndex_ = 0;
    publishChange();
    if (overtaken()) return;

    // If the store is not shared-owned, this pointer is empty and runLoadTask returns without
    // loading.
    std::weak_ptr<OrvalisStore> weakStore = weak_from_this();
    dispatch::mainQueue().async([weakStore, task, url] { runLoadTask(weakStore, task, url); });
}

void OrvalisStore::runLoadTask(std::weak_ptr<OrvalisStore> weakStore, std::shared_ptr<LoadTask> task, Url url) {
    // Cancelled before it started (a newer open, or the store went): nothing to load.
    if (task->isCancelled()) return;
    std::function<void()> beforeMeasuring;
    // The test hook is copied here on the main queue, so the background callback never reads the
    // store itself.
    if (const auto store = weakStore.lock()) beforeMeasuring = store->beforeMeasuringForTesting;
    else return;

    // The load holds the store weakly: a window closed during the load lets its store go at
    // once, and the store's going cancels the load, which then stops where it is and
    // publishes nothing. The loader answers on the background executor, where the loaded
    // scene is measured too; the main queue gets the measured scene.
    GltfSceneLoader::load(url, dispatch::backgroundExecutor(), task->token,
                          [weakStore, task, beforeMeasuring](Result<GltfSceneOutput> result) {
        // Runs on the background executor; a task cancelled meanwhile drops its result.
        if (task->isCancelled()) return;
        PreviewSceneBounds bounds;
        if (result) {
            if (beforeMeasuring) beforeMeasuring();
            const auto& root = *result->scene->rootNode();
            // On failure the bounds stay default-constructed; publishLoad then takes the failure
            // branch and never reads them.
            bounds = PreviewSceneCameraFactory::worldGeometryBounds(root, root);
        }
        auto loaded = std::make_shared<Result<GltfSceneOutput>>(std::move(result));
        dispatch::mainQueue().async(
            [weakStore, task, loaded, bounds] { publishLoad(weakStore, task, std::move(*loaded), bounds); });
    });
}

void OrvalisStore::publishLoad(const std::weak_ptr<OrvalisStore>& weakStore, const std::shared_ptr<LoadTask>& task,
                               Result<GltfSceneOutput> result, const PreviewSceneBounds& bounds) {
    const std::shared_ptr<OrvalisStore> store = weakStore.lock();
    if (!store) return;
    if (!result) {
        // A cancellation error or a cancelled task publishes nothing; any other error clears the
        // scene before reporting failed.
        if (isCancellation(result.error()) || task->isCancelled()) return;
        // The loader has logged the error; the store keeps no text.
        store->scene_ = nullptr;
        store->publishChange(StoreProperty::scene);
        if (task->isCancelled()) return;
        store->loadState_ = PreviewSceneLoadState::failed;
        store->publishChange(StoreProperty::loadState);
        return;
    }
    if (task->isCancelled()) return;

    // The camera node is added before the scene is published, and loadState turns loaded last, so
    // a subscriber that sees loaded finds the scene, its camera and its animations already in
    // place.
    GltfSceneOutput output = std::move(*result);
    store->configureCamera(*output.scene, bounds);
    if (task->isCancelled()) return;
    store->animations_ = std::move(output.animations);
    store->animationNames_ = AnimationPlayback::displayNames(store->animations_);
    store->publishChange();
    if (task->isCancelled()) return;
    store->scene_ = std::move(output.scene);
    store->publishChange(StoreProperty::scene);
    if (task->isCancelled()) return;
    store->loadState_ = PreviewSceneLoadState::loaded;
    store->publishChange(StoreProperty::loadState);
}

void OrvalisStore::configureCamera(scenegraph::Scene& scene, const PreviewSceneBounds& bounds) {
    const auto& root = scene.rootNode();
    modelCenter_ = bounds.center;
    modelRadius_ = bounds.radius;
    // Read anew for every scene: it overrides what the user toggled for the previous file.
    isOrthographic_ = startsOrthographic(defaults_);
    publishChange(StoreProperty::isOrthographic);
    const auto added = root->addChild(PreviewSceneCameraFactory::makeInteractiveCameraNode(
        modelCenter_, modelRadius_, isOrthographic_, PreviewInteractiveCameraPreset::viewDirection()));
    // Only checked in debug builds; the cast silences the unused variable otherwise.
    assert(added && "a new camera node has no parent");
    (void)added;
}

void OrvalisStore::selectAnimation(std::int64_t index) {
    // Negative indexes are rejected first, so the unsigned cast cannot wrap; with 3 animations,
    // index 3 or -1 does nothing.
    if (index < 0 || static_cast<std::uint64_t>(index) >= animations_.size() || !scene_) return;
    // Playback is unpaused and the animation is always set under the same key,
    // selectedAnimationKey.
    scene_->setPaused(false);
    AnimationPlayback::replace(*scene_->rootNode(), selectedAnimationKey, animations_[static_cast<std::size_t>(index)]);
    selectedAnimationIndex_ = index;
    publishChange();
}

void OrvalisStore::setIsOrthographic(bool value) {
    isOrthographic_ = value;
    publishChange(StoreProperty::isOrthographic);
}

void OrvalisStore::setLightIntensity(double value) {
    lightIntensity_ = value;
    publishChange(StoreProperty::lightIntensity);
}

void OrvalisStore::setPendingCameraAction(std::optional<CameraAction> value) {
    pendingCameraAction_ = std::move(value);
    publishChange(StoreProperty::pendingCameraAction);
}

std::vector<double> OrvalisStore::lightIntensityLevels() const {
    return std::vector<double>(std::begin(lightLevels), std::end(lightLevels));
}

void OrvalisStore::resetCamera() { setPendingCameraAction(CameraAction::reset()); }

void OrvalisStore::toggleOrthographic() {
    // The flag flips first, so the queued toggle action sees the new projection.
    setIsOrthographic(!isOrthographic_);
    setPendingCameraAction(CameraAction::toggleOrthographic());
}

void OrvalisStore::setViewOrientation(ViewOrientation orientation) {
    setPendingCameraAction(CameraAction::orientation(orientation));
}

void OrvalisStore::cycleLightIntensity() {
    const double current = lightIntensity_;
    constexpr std::size_t count = std::size(lightLevels);
    double next = lightLevels[0];
    bool decided = false;
    for (std::size_t i = 0; i < count && !decided; ++i) {
        if (std::abs(lightLevels[i] - current) < kLevelTolerance) {
            next = lightLevels[(i + 1) % count];
            decided = true;
        }
    }
    for (std::size_t i = 0; i < count && !decided; ++i) {
        if (lightLevels[i] > current + kLevelTolerance) {
            next = lightLevels[i];
            decided = true;
        }
    }
    setLightIntensity(next);  // past the highest level (or not a number): the lowest
}

std::optional<PreviewCameraParameters> OrvalisStore::cameraParameters(const CameraAction& action) const {
    // A projection toggle moves no camera; reset and orientation actions get a placement around
    // the stored center and radius; any other action gets none.
    if (action.isToggleOrthographic()) return std::nullopt;
    if (action.isReset())
        return PreviewCameraPlacement::placement(PreviewCameraPlacement::resetAxes(), modelCenter_, modelRadius_);
    if (const auto orientation = action.orientation())
        return PreviewCameraPlacement::placement(PreviewCameraPlacement::axes(*orientation), modelCenter_, modelRadius_);
    return std::nullopt;
}

float OrvalisStore::fitDistance(float halfFieldOfView) const {
    // The distance depends only on the model radius from the last framed scene, or 1 before any.
    return PreviewCameraPlacement::fitDistance(modelRadius_, halfFieldOfView);
}

}  // namespace orvalis
