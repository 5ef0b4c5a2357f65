/*
 * Hosts a scene view that mirrors a shared preview store. Every store notice runs storeChanged,
 * which discards the view when the store has no scene, creates it on the first scene, and
 * otherwise brings it up to date. The Coordinator is created and discarded together with the scene
 * view. It remembers the last light level, the last wireframe flag and the empty-scene and
 * recovery flags, so the apply helpers skip unchanged work unless a new scene forces it. Animation
 * selection and pending camera actions are deferred to the main queue and reach the store and view
 * only through weak references.
 */
#include "PreviewSceneUI/widgets/SceneKitPreviewView.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Text.h"
#include "platform/scenegraph/Transaction.h"
#include "scene-core/PreviewCameraPlacement.h"

namespace orvalis {
namespace {

using scenegraph::Float3;
using scenegraph::Node;
using scenegraph::Scene;
using scenegraph::Vec3;
using Coordinator = SceneKitPreviewView::Coordinator;

// Base intensities of the three lights at light level 1.
constexpr double kAmbientBase = 300;
// The three bases are each multiplied by the store's light level; see applyLighting.
constexpr double kKeyBase = 700;
constexpr double kFillBase = 300;
// Light level changes smaller than this leave the lights alone.
constexpr double kLightTolerance = 0.0001;
namespace placement = PreviewCameraPlacement;

// Derives half the camera's field of view from yFov through the placement helpers.
float halfFieldOfView(const scenegraph::Camera& camera) { return placement::halfFieldOfView(camera.yFov); }

std::shared_ptr<Node> findCamera(const Scene& scene) {
    // The camera is searched for by name through the whole tree and may be null; the result is
    // passed to setPointOfView as it is.
    return scene.rootNode()->childNode(SceneKitPreviewView::cameraNodeName, true);
}

// Places `node` at the world position `position` whatever its parent's transform.
void setWorldPosition(Node& node, const Vec3& position) {
    const auto parent = node.parent();
    // Converts the world point into the parent's space. Example: with a parent translated by
    // (10,0,0), the world point (10,0,0) becomes the local position (0,0,0). A node without a
    // parent takes the point as it is.
    node.setPosition(parent ? parent->worldTransform().inverse().transformPoint(position) : position);
}

std::shared_ptr<scenegraph::Light> makeLight(scenegraph::LightType type) {
    // The light is white and casts no shadows; its intensity is left for the caller to set.
    auto light = std::make_shared<scenegraph::Light>();
    light->type = type;
    light->color = {1, 1, 1};
    light->castsShadow = false;
    return light;
}

// The node named `name` (among the root's children, or anywhere below the root), made
// with a light of `type` and added to the root when there is none; a node without a light
// gets one.
std::shared_ptr<Node> lightNode(const Scene& scene, const char* name, bool recursively, scenegraph::LightType type) {
    const auto& root = scene.rootNode();
    auto node = root->childNode(name, recursively);
    if (!node) {
        node = Node::make(name);
        node->setLight(makeLight(type));
        (void)root->addChild(node);
    }
    if (!node->light()) node->setLight(makeLight(type));
    return node;
}

void applyLighting(ui::SceneView& view, Coordinator& coordinator, const PreviewSceneStoreProtocol& store, bool force) {
    const auto& scene = view.scene();
    if (!scene) return;
    const double level = store.lightIntensity();
    // Skips changes below the tolerance unless forced. Example: a last level of 1.0 and a new
    // level of 1.00005 are skipped. The first call on a fresh coordinator has no last level and
    // always applies.
    if (!force && coordinator.lastLightIntensity && std::abs(level - *coordinator.lastLightIntensity) < kLightTolerance)
        return;
    // Default lighting is turned off every time, so the three named lights are the only lights the
    // view adds.
    view.setAutoenablesDefaultLighting(false);
    const auto& root = scene->rootNode();

    const auto ambient = lightNode(*scene, SceneKitPreviewView::ambientLightName, false, scenegraph::LightType::Ambient);
    // Example: a level of 0.5 gives an ambient of 150, a key of 350 and a fill of 150.
    ambient->light()->intensity = level * kAmbientBase;

    const Float3 c = store.modelCenter();
    // The offset is twice the model radius, but never less than 1. Example: a radius of 3 puts the
    // key at the center plus (6,6,6) and the fill at the center plus (−6,6,−6); a radius of 0.2
    // still uses 1.
    const float d = std::max(1.0f, 2.0f * store.modelRadius());
    const Vec3 centre = scenegraph::widen(c);

    // The key light may have been put anywhere in the tree; it is kept a child of the root.
    auto key = root->childNode(SceneKitPreviewView::keyLightName, true);
    if (!key) {
        key = Node::make(SceneKitPreviewView::keyLightName);
        key->setLight(makeLight(scenegraph::LightType::Directional));
        (void)root->addChild(key);
    }
    // setPosition works in the parent's space, so the key is moved under the root to make the
    // offset from the center a world offset.
    if (key->parent() != root) {
        key->removeFromParentNode();
        (void)root->addChild(key);
    }
    if (!key->light()) key->setLight(makeLight(scenegraph::LightType::Directional));
    key->setPosition(scenegraph::widen(Float3{c.x + d, c.y + d, c.z + d}));
    key->lookAt(centre);
    key->light()->intensity = level * kKeyBase;

    const auto fill = lightNode(*scene, SceneKitPreviewView::fillLightName, false, scenegraph::LightType::Directional);
    fill->setPosition(scenegraph::widen(Float3{c.x - d, c.y + d, c.z - d}));
    fill->lookAt(centre);
    fill->light()->intensity = level * kFillBase;

    // The level is recorded only after all three lights are set, so a call that returned early
    // because there was no scene changes nothing.
    coordinator.lastLightIntensity = level;
}

void applyWireframe(ui::SceneView& view, Coordinator& coordinator, const PreviewSceneStoreProtocol& store, bool force) {
    if (!store.supportsWireframe()) {
        // Clearing the last value means the flag is applied afresh once the store supports
        // wireframe again.
        coordinator.lastWireframeEnabled.reset();
        return;
    }
    const auto& scene = view.scene();
    if (!scene) return;
    const bool enabled = store.isWireframeEnabled();
    // An empty last value never equals the flag, so the first call after a reset applies.
    if (!force && coordinator.lastWireframeEnabled == enabled) return;
    const auto& root = scene->rootNode();
    if (const auto wireframe = root->childNode(SceneKitPreviewView::wireframeRootName, true))
        wireframe->setHidden(!enabled);
    // The model root is unhidden in both states; only the wireframe node is shown or hidden.
    if (const auto model = root->childNode(SceneKitPreviewView::modelRootName, true)) model->setHidden(false);
    coordinator.lastWireframeEnabled = enabled;
}

void applyEmptyScenePolicy(ui::SceneView& view, Coordinator& coordinator, const PreviewSceneStoreProtocol& store,
                           const Scene& scene) {
    // The coordinator flag records only whether this function turned camera control off, so it
    // only re-enables control it disabled itself. When the policy is off, the flag is cleared and
    // camera control is left as it is.
    if (!store.disablesCameraControlForEmptyScene()) {
        coordinator.cameraControlDisabledForEmptyScene = false;
        return;
    }
    if (store.sceneHasContent(scene)) {
        if (coordinator.cameraControlDisabledForEmptyScene) {
            coordinator.cameraControlDisabledForEmptyScene = false;
            view.setAllowsCameraControl(true);
        }
    } else {
        // Each empty notice asks recoverCameraTarget, which runs next, to reset the target. If
        // there is no point of view, the request stays pending for a later notice.
        coordinator.needsCameraControllerRecovery = true;
        if (!coordinator.cameraControlDisabledForEmptyScene) {
            coordinator.cameraControlDisabledForEmptyScene = true;
            view.setAllowsCameraControl(false);
        }
    }
}

void recoverCameraTarget(ui::SceneView& view, Coordinator& coordinator, const PreviewSceneStoreProtocol& store) {
    const auto pointOfView = view.pointOfView();
    if (!pointOfView) return;
    // The target is left alone when it is finite and no recovery was requested.
    if (view.defaultCameraController().target.isFinite() && !coordinator.needsCameraControllerRecovery) return;
    view.defaultCameraController().target = scenegraph::widen(store.modelCenter());
    view.setPointOfView(pointOfView);
    coordinator.needsCameraControllerRecovery = false;
}

void applyPlayback(ui::SceneView& view, const PreviewSceneStoreProtocol& store) {
    const auto& scene = view.scene();
    if (!scene) {
        view.setPlaying(false);
        view.setRendersContinuously(false);
        return;
    }
    bool animates = false;
    if (const auto& url = store.currentFileURL()) {
        const std::string extension = asciiLowercased(url->pathExtension());
        // Only .glb and .gltf files animate, compared case-insensitively. Example: "Model.GLB"
        // animates and ".obj" does not. With no file URL the view stops.
        animates = extension == "glb" || extension == "gltf";
    }
    // Each property is set only when it differs from the wanted state, so repeated notices make no
    // redundant calls.
    if (view.isPlaying() != animates) view.setPlaying(animates);
    if (view.rendersContinuously() != animates) view.setRendersContinuously(animates);
    // A paused scene is resumed when it should animate; a scene that should not animate is not
    // paused here.
    if (animates && scene->isPaused()) scene->setPaused(false);
}

void toggleProjection(ui::SceneView& view, const PreviewSceneStoreProtocol& store) {
    const auto pointOfView = view.pointOfView();
    const auto camera = pointOfView ? pointOfView->camera() : nullptr;
    if (!camera) return;
    const float h = halfFieldOfView(*camera);
    const Float3 p = scenegraph::narrow(pointOfView->worldPosition());
    const Float3 t = scenegraph::narrow(view.defaultCameraController().target);

    scenegraph::Transaction::begin();
    scenegraph::Transaction::setAnimationDuration(0);
    scenegraph::Transaction::setTimingFunction(scenegraph::TimingFunction::Linear);
    // The store already holds the new projection, and this code converts the camera into it.
    // Orthographic takes a scale matched to the distance from p to t at half-angle h. Perspective
    // moves the camera to where its view matches the old orthographic scale and keeps the target.
    const bool orthographic = store.isOrthographic();
    if (orthographic) {
        camera->orthographicScale = placement::orthographicScaleFor(p, t, h);
    } else {
        const float scale = static_cast<float>(camera->orthographicScale);
        setWorldPosition(*pointOfView, scenegraph::widen(placement::perspectivePositionFor(p, t, scale, h)));
        view.defaultCameraController().target = scenegraph::widen(t);
    }
    // The change runs in a zero-duration linear transaction, so it takes effect at once with no
    // animation.
    camera->usesOrthographicProjection = orthographic;
    scenegraph::Transaction::commit();
    view.setPointOfView(pointOfView);
}

void placeCamera(ui::SceneView& view, const PreviewSceneStoreProtocol& store, const CameraAction& action) {
    const auto parameters = store.cameraParameters(action);
    // When the store gives no parameters for the action, the camera is not touched.
    if (!parameters) return;
    Float3 P = parameters->position;
    const Float3 L = parameters->lookAt;
    const Float3 U = parameters->up;
    const auto pointOfView = view.pointOfView();

    // A reset moves the position along the line toward L to the store's fit distance for this
    // field of view. For an orthographic camera it also sets a matching scale, and it resets the
    // near and far planes, with the far plane derived from the model radius.
    if (action.isReset() && pointOfView && pointOfView->camera()) {
        auto& camera = *pointOfView->camera();
        const float h = halfFieldOfView(camera);
        const float distance = store.fitDistance(h);
        P = placement::positionAtDistance(P, L, distance);
        if (camera.usesOrthographicProjection) camera.orthographicScale = placement::orthographicScale(distance, h);
        camera.zNear = placement::resetZNear;
        camera.zFar = placement::resetZFar(store.modelRadius());
    }

    // User camera control stays off during the move and is turned back on only after the
    // transaction completes.
    view.setAllowsCameraControl(false);

    scenegraph::Transaction::begin();
    scenegraph::Transaction::setAnimationDuration(0);
    if (pointOfView) pointOfView->setTransform(placement::lookAtTransform(P, L, U));
    view.defaultCameraController().target = scenegraph::widen(L);
    QPointer<ui::SceneView> weakView(&view);
    // The completion block hops to the main queue and holds the view weakly, so a view that is
    // gone by then is not touched.
    scenegraph::Transaction::setCompletionBlock([weakView, pointOfView] {
        dispatch::mainQueue().async([weakView, pointOfView] {
            if (!weakView) return;
            weakView->setAllowsCameraControl(true);
            if (pointOfView) weakView->setPointOfView(pointOfView);
        });
    });
    scenegraph::Transaction::commit();
}

void applyCameraAction(ui::SceneView& view, const PreviewSceneStoreProtocol& store, const CameraAction& action) {
    // The orthographic toggle only converts the current camera; every other action places it from
    // the store's parameters.
    if (action.isToggleOrthographic()) {
        toggleProjection(view, store);
        return;
    }
    placeCamera(view, store, action);
}

}  // namespace

SceneKitPreviewView::SceneKitPreviewView(std::shared_ptr<PreviewSceneStoreProtocol> store, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The subscription is made before the first call, and storeChanged runs once here so the
    // widget reflects the store's current state at once.
    subscription_ = store_->subscribe([this] { storeChanged(); });
    storeChanged();
}

// The store subscription is cancelled in the destructor so no further notice runs storeChanged on
// this object.
SceneKitPreviewView::~SceneKitPreviewView() { subscription_.cancel(); }

void SceneKitPreviewView::storeChanged() {
    auto scene = store_->scene();
    // Without a scene, the view and its coordinator are discarded; the next scene builds both
    // afresh.
    if (!scene) {
        discardPlatformView();
        return;
    }
    if (!sceneView_)
        makePlatformView(std::move(scene));
    else
        updatePlatformView(scene);
}

void SceneKitPreviewView::discardPlatformView() {
    // Deleting a null pointer does nothing, so this also works when no view exists.
    delete sceneView_.data();
    // Resetting the coordinator means a new view starts with no remembered light level or flags.
    coordinator_.reset();
}

void SceneKitPreviewView::makePlatformView(std::shared_ptr<scenegraph::Scene> scene) {
    coordinator_ = std::make_unique<Coordinator>();
    auto* view = new ui::SceneView(this);
    sceneView_ = view;
    // The background is fully transparent, so the widget behind the scene shows through.
    view->setBackgroundColor(QColor(0, 0, 0, 0));
    view->setAutoenablesDefaultLighting(false);
    view->setAllowsCameraControl(true);
    view->setRendersContinuously(false);
    view->setAntialiasingMode(render::AntialiasingMode::Multisampling2X);
    view->setLoops(true);
    layout()->addWidget(view);

    // The camera is looked up before the scene is moved into the view, because scene is no longer
    // usable after the move.
    const auto pointOfView = findCamera(*scene);
    view->setScene(std::move(scene));
    view->setPointOfView(pointOfView);
    // The coordinator is fresh, so lighting applies even without forcing.
    applyLighting(*view, *coordinator_, *store_, false);
    applyWireframe(*view, *coordinator_, *store_, true);
    applyPlayback(*view, *store_);

    std::weak_ptr<PreviewSceneStoreProtocol> weakStore = store_;
    QPointer<ui::SceneView> weakView(view);
    // The animation is applied on a later main-queue turn, and playback is checked again
    // afterwards because the chosen animation may change what plays. A store or view that is gone
    // by then is skipped.
    dispatch::mainQueue().async([weakStore, weakView] {
        const auto store = weakStore.lock();
        if (!store) return;
        store->applySelectedAnimation();
        if (weakView) applyPlayback(*weakView, *store);
    });
}

void SceneKitPreviewView::updatePlatformView(const std::shared_ptr<scenegraph::Scene>& scene) {
    ui::SceneView& view = *sceneView_;
    Coordinator& coordinator = *coordinator_;
    // A scene counts as new when the view has none or holds a different scene object. Only then
    // are the camera reselected and the lights and wireframe forced.
    const bool changed = !view.scene() || view.scene() != scene;
    if (changed) {
        view.setScene(scene);
        view.setPointOfView(findCamera(*scene));
        std::weak_ptr<PreviewSceneStoreProtocol> weakStore = store_;
        // The animation choice is deferred for every new scene, just as on first creation, but
        // here playback is not re-checked after it.
        dispatch::mainQueue().async([weakStore] {
            if (const auto store = weakStore.lock()) store->applySelectedAnimation();
        });
    }
    applyLighting(view, coordinator, *store_, changed);
    applyWireframe(view, coordinator, *store_, changed);
    applyEmptyScenePolicy(view, coordinator, *store_, *scene);
    recoverCameraTarget(view, coordinator, *store_);
    applyPlayback(view, *store_);
    // The notice may have changed what the scene shows (lights, wireframe, an animation).
    view.update();

    // The action is copied before the hop. In the deferred block it is cleared in the store before
    // it is applied, and it is still cleared when the view is gone, in which case it is dropped.
    if (const auto& pending = store_->pendingCameraAction()) {
        const CameraAction action = *pending;
        std::weak_ptr<PreviewSceneStoreProtocol> weakStore = store_;
        QPointer<ui::SceneView> weakView(&view);
        dispatch::mainQueue().async([weakStore, weakView, action] {
            const auto store = weakStore.lock();
            if (!store) return;
            store->setPendingCameraAction(std::nullopt);
            if (!weakView) return;
            applyCameraAction(*weakView, *store, action);
            weakView->update();
        });
    }
}

}  // namespace orvalis
