#include "application/OrvalisStore.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "PreviewSceneUI/DefaultProjection.h"
#include "platform/foundation/TextTrim.h"
#include "scene-core/PreviewInteractiveCameraPreset.h"
#include "scene-core/PreviewSceneCameraFactory.h"
#include "scene-loading/GltfSceneLoader.h"

namespace orvalis {
namespace {

constexpr double kLevelTolerance = 0.01;
constexpr float kMinimumDistance = 1.5f;
constexpr double kBlendOut = 0.1;

}  // namespace

// One load: its cancellation flag, shared with the loader.
struct OrvalisStore::LoadTask {
    dispatch::CancellationToken token;
    void cancel() const { token.cancel(); }
    bool isCancelled() const { return token.isCancelled(); }
};

std::shared_ptr<OrvalisStore> OrvalisStore::create(UserDefaults& defaults) {
    return std::shared_ptr<OrvalisStore>(new OrvalisStore(defaults));
}

OrvalisStore::OrvalisStore(UserDefaults& defaults) : defaults_(defaults) {}

OrvalisStore::~OrvalisStore() {
    if (loadTask_) loadTask_->cancel();
}

void OrvalisStore::open(const Url& url) {
    // A subscriber may open another file from inside one of the notices below; the newer
    // open then stands and this one stops where it is.
    auto task = std::make_shared<LoadTask>();
    const auto overtaken = [this, &task] { return task->isCancelled(); };
    if (loadTask_) loadTask_->cancel();
    loadTask_ = task;

    currentFileURL_ = url;
    publishChange();
    if (overtaken()) return;
    loadState_ = PreviewSceneLoadState::loading;
    publishChange();
    if (overtaken()) return;
    scene_ = nullptr;
    publishChange();
    if (overtaken()) return;
    animations_.clear();
    animationNames_.clear();
    publishChange();
    if (overtaken()) return;
    selectedAnimationIndex_ = 0;
    publishChange();
    if (overtaken()) return;

    std::weak_ptr<OrvalisStore> weakStore = weak_from_this();
    dispatch::mainQueue().async([weakStore, task, url] { runLoadTask(weakStore, task, url); });
}

void OrvalisStore::runLoadTask(std::weak_ptr<OrvalisStore> weakStore, std::shared_ptr<LoadTask> task, Url url) {
    // Cancelled before it started (a newer open, or the store went): nothing to load.
    if (task->isCancelled()) return;
    if (weakStore.expired()) return;

    // The load holds the store weakly: a window closed during the load lets its store go at
    // once, and the store's going cancels the load, which then stops where it is and
    // publishes nothing.
    GltfSceneLoader::load(url, dispatch::mainQueue(), task->token, [weakStore, task](Result<GltfSceneOutput> result) {
        const std::shared_ptr<OrvalisStore> store = weakStore.lock();
        if (!store) return;
        if (!result) {
            if (isCancellation(result.error()) || task->isCancelled()) return;
            // The loader has logged the error; the store keeps no text.
            store->scene_ = nullptr;
            store->publishChange();
            if (task->isCancelled()) return;
            store->loadState_ = PreviewSceneLoadState::failed;
            store->publishChange();
            return;
        }
        if (task->isCancelled()) return;

        GltfSceneOutput output = std::move(*result);
        store->configureCamera(*output.scene);
        if (task->isCancelled()) return;
        store->animations_ = std::move(output.animations);
        store->animationNames_.clear();
        for (std::size_t i = 0; i < store->animations_.size(); ++i) {
            const auto& player = store->animations_[i];
            store->animationNames_.push_back(animationDisplayName(player ? player->name() : std::string(), i));
        }
        store->publishChange();
        if (task->isCancelled()) return;
        store->scene_ = std::move(output.scene);
        store->publishChange();
        if (task->isCancelled()) return;
        store->loadState_ = PreviewSceneLoadState::loaded;
        store->publishChange();
    });
}

void OrvalisStore::configureCamera(scenegraph::Scene& scene) {
    const auto& root = scene.rootNode();
    const PreviewSceneBounds bounds = PreviewSceneCameraFactory::worldGeometryBounds(*root, *root);
    modelCenter_ = bounds.center;
    modelRadius_ = bounds.radius;
    // Read anew for every scene: it overrides what the user toggled for the previous file.
    isOrthographic_ = startsOrthographic(defaults_);
    publishChange();
    const auto added = root->addChild(PreviewSceneCameraFactory::makeInteractiveCameraNode(
        modelCenter_, modelRadius_, isOrthographic_, PreviewInteractiveCameraPreset::viewDirection()));
    assert(added && "a new camera node has no parent");
    (void)added;
}

std::string OrvalisStore::animationDisplayName(const std::string& name, std::size_t index) {
    const std::string_view trimmed = TextTrim::trimmed(name);
    if (trimmed.empty()) return "Animation " + std::to_string(index + 1);
    return std::string(trimmed);
}

void OrvalisStore::selectAnimation(std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= animations_.size() || !scene_) return;
    const auto& root = scene_->rootNode();
    root->removeAnimation(selectedAnimationKey, kBlendOut);

    const auto& player = animations_[static_cast<std::size_t>(index)];
    if (player) {
        player->animation()->usesSceneTimeBase = false;
        player->animation()->repeatCount = std::numeric_limits<double>::max();
        player->speed = 1;
        player->paused = false;
        scene_->setPaused(false);
        root->addAnimationPlayer(player, selectedAnimationKey);
        player->play();
    }
    selectedAnimationIndex_ = index;
    publishChange();
}

void OrvalisStore::setIsOrthographic(bool value) {
    isOrthographic_ = value;
    publishChange();
}

void OrvalisStore::setLightIntensity(double value) {
    lightIntensity_ = value;
    publishChange();
}

void OrvalisStore::setPendingCameraAction(std::optional<CameraAction> value) {
    pendingCameraAction_ = std::move(value);
    publishChange();
}

std::vector<double> OrvalisStore::lightIntensityLevels() const {
    return std::vector<double>(std::begin(lightLevels), std::end(lightLevels));
}

void OrvalisStore::resetCamera() { setPendingCameraAction(CameraAction::reset()); }

void OrvalisStore::toggleOrthographic() {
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
    if (action.isToggleOrthographic()) return std::nullopt;
    scenegraph::Float3 direction;
    scenegraph::Float3 up{0, 1, 0};
    if (action.isReset()) {
        direction = PreviewInteractiveCameraPreset::viewDirection();
    } else if (const auto orientation = action.orientation()) {
        switch (*orientation) {
            case ViewOrientation::front: direction = {0, 0, 1}; break;
            case ViewOrientation::back: direction = {0, 0, -1}; break;
            case ViewOrientation::top:
                direction = {0, 1, 0};
                up = {0, 0, -1};
                break;
            case ViewOrientation::bottom:
                direction = {0, -1, 0};
                up = {0, 0, 1};
                break;
            case ViewOrientation::left: direction = {-1, 0, 0}; break;
            case ViewOrientation::right: direction = {1, 0, 0}; break;
        }
    } else {
        return std::nullopt;
    }
    const float distance = std::max(kMinimumDistance, 2.5f * modelRadius_);
    const scenegraph::Float3 position{modelCenter_.x + direction.x * distance,
                                      modelCenter_.y + direction.y * distance,
                                      modelCenter_.z + direction.z * distance};
    return PreviewCameraParameters{position, modelCenter_, up};
}

float OrvalisStore::fitDistance(float halfFieldOfView) const {
    const float fitted = modelRadius_ / std::tan(halfFieldOfView) * 1.5f;
    // A fitted distance that is not a number (no usable angle) also gives the floor.
    return fitted > kMinimumDistance ? fitted : kMinimumDistance;
}

}  // namespace orvalis
