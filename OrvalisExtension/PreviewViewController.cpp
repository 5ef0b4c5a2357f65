#include "OrvalisExtension/PreviewViewController.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/render/AntialiasingMode.h"
#include "platform/ui/OpenGLSupport.h"
#include "scene-core/AnimationPlayback.h"
#include "scene-core/PreviewCameraPlacement.h"
#include "scene-core/PreviewInteractiveCameraPreset.h"
#include "scene-core/PreviewSceneCameraFactory.h"
#include "scene-loading/GLTFDracoBootstrap.h"
#include "scene-loading/GltfSceneLoader.h"

namespace orvalis {
namespace {

using scenegraph::Float3;

void setWorldPosition(scenegraph::Node& node, const scenegraph::Vec3& world) {
    if (const auto parent = node.parent())
        node.setPosition(parent->convertPosition(world, nullptr));
    else
        node.setPosition(world);
}

}  // namespace

std::shared_ptr<PreviewViewController> PreviewViewController::make() {
    return std::shared_ptr<PreviewViewController>(new PreviewViewController());
}

PreviewViewController::~PreviewViewController() {
    loadCancellation.cancel();
    if (cameraClampTimer) cameraClampTimer->invalidate();
    retainedScenes.clear();
}

void PreviewViewController::loadView() {
    GLTFDracoBootstrap::enable();
    // Where OpenGL views cannot be shown, the view is an empty one (the window would crash
    // with a scene view in it) and every request fails with the reason.
    if (!ui::openGLSupport()) {
        setView(new QWidget());
        return;
    }
    auto* view = new ui::SceneView();
    view->setGeometry(0, 0, 600, 400);
    view->setBackgroundColor(Qt::transparent);
    view->setAutoenablesDefaultLighting(true);
    view->setAllowsCameraControl(true);
    view->setPlaying(false);
    view->setLoops(true);
    auto& controller = view->defaultCameraController();
    controller.inertiaEnabled = true;
    controller.interactionMode = ui::InteractionMode::OrbitTurntable;
    controller.automaticTarget = false;
    setView(view);
    scnView = view;
    installAnimationSelector();
    startCameraClampTimer();
}

void PreviewViewController::preparePreviewOfFile(const Url& url, quicklook::PreviewCompletionHandler completionHandler) {
    auto self = shared_from_this();
    dispatch::mainQueue().async([self, url, handler = std::move(completionHandler)] {
        self->loadPreview(url, [handler](Status status) {
            if (status)
                handler(std::nullopt);
            else
                handler(status.error());
        });
    });
}

void PreviewViewController::loadPreview(const Url& url, std::function<void(Status)> done) {
    loadID = Uuid::random();
    const Uuid requestID = loadID;
    view();
    if (const Status& openGL = ui::openGLSupport(); !openGL) {
        done(fail(openGL.error()));
        return;
    }
    if (scnView->scene()) retainedScenes = {scnView->scene()};
    scnView->setScene(nullptr);
    scnView->setPointOfView(nullptr);
    allGLTFAnimations.clear();
    animationSelectorHostView->hide();

    // A newer request, or the controller's going, ends the load where it is.
    loadCancellation.cancel();
    loadCancellation = dispatch::CancellationToken();
    std::weak_ptr<PreviewViewController> weak = weak_from_this();
    const Float3 viewDirection = lastViewDirection;
    std::function<void()> beforeMeasuring = beforeMeasuringForTesting;
    // In the extension the loader answers on the background executor, where the loaded
    // scene is measured and given its camera (work that grows with the model, on a scene
    // nobody else holds yet); the flow goes on on the main queue.
    GltfSceneLoader::load(url, dispatch::mainQueue(), loadCancellation,
                          [weak, requestID, viewDirection, beforeMeasuring,
                           done = std::move(done)](Result<GltfSceneOutput> loaded) mutable {
        PreviewSceneBounds bounds;
        std::shared_ptr<scenegraph::Node> camera;
        if (loaded) {
            if (beforeMeasuring) beforeMeasuring();
            auto& root = *loaded->scene->rootNode();
            bounds = PreviewSceneCameraFactory::worldGeometryBounds(root, root);
            camera = PreviewSceneCameraFactory::makeInteractiveCameraNode(bounds.center, bounds.radius, false,
                                                                          viewDirection);
            (void)root.addChild(camera);  // a new node without a parent: never refused
        }
        dispatch::mainQueue().async([weak, requestID, bounds, camera, done = std::move(done),
                                     loaded = std::move(loaded)]() mutable {
            const auto self = weak.lock();
            if (!self) {
                done(fail(cancellationError()));
                return;
            }
            if (!loaded) {
                done(fail(loaded.error()));
                return;
            }
            if (self->loadID != requestID) {
                done(fail(cancellationError()));
                return;
            }
            const auto scene = loaded->scene;
            if (self->beforeApplyForTesting) self->beforeApplyForTesting();
            dispatch::mainQueue().async([self, requestID, done = std::move(done), scene, camera, bounds,
                                         animations = std::move(loaded->animations)]() mutable {
                // A request that started since the load returned has overtaken this one: its
                // scene must not replace the newer request's view, and this request has not
                // shown anything.
                if (self->loadID != requestID) {
                    done(fail(cancellationError()));
                    return;
                }
                self->view();  // made again should a window have deleted it meanwhile
                self->allGLTFAnimations = std::move(animations);
                self->currentAnimationIndex = 0;
                self->currentAnimationKey.reset();
                self->applyScene(scene, camera, true, bounds.center, bounds.radius);
                done({});
            });
        });
    });
}

void PreviewViewController::applyScene(const std::shared_ptr<scenegraph::Scene>& scene,
                                       const std::shared_ptr<scenegraph::Node>& camera, bool autoplay,
                                       const Float3& center, float radius) {
    scnView->setAllowsCameraControl(false);
    if (const auto shown = scnView->scene()) {
        retainedScenes.clear();
        retainedScenes.push_back(shown);
    }
    scnView->setPointOfView(nullptr);
    scnView->setScene(nullptr);
    scnView->setScene(scene);
    refreshAnimationSelector();
    animationSelectorHostView->setVisible(allGLTFAnimations.size() >= 2);
    if (autoplay) playAnimation(0, scene);
    scnView->setPointOfView(camera);
    configureCameraTarget(center, radius);
    scnView->setPlaying(autoplay);
    scnView->setAllowsCameraControl(true);
}

void PreviewViewController::configureCameraTarget(const Float3& center, float radius) {
    auto& controller = scnView->defaultCameraController();
    controller.target = scenegraph::widen(center);
    controller.inertiaEnabled = true;
    controller.interactionMode = ui::InteractionMode::OrbitTurntable;
    controller.automaticTarget = false;
    orbitCenter = center;
    lastCameraRadius = std::max(0.001f, radius);
    controller.minimumVerticalAngle = -89;
    controller.maximumVerticalAngle = 89;
    const auto limits = PreviewCameraPlacement::distanceLimits(radius);
    zoomMinDistance = limits.minimum;
    zoomMaxDistance = limits.maximum;
    clampCameraDistance();
}

void PreviewViewController::clampCameraDistance() {
    const auto pointOfView = scnView ? scnView->pointOfView() : nullptr;
    if (!pointOfView) return;
    const auto moved = PreviewCameraPlacement::clampedPosition(scenegraph::narrow(pointOfView->worldPosition()),
                                                               orbitCenter, {zoomMinDistance, zoomMaxDistance});
    if (!moved) return;
    setWorldPosition(*pointOfView, scenegraph::widen(*moved));
    scnView->update();
}

void PreviewViewController::startCameraClampTimer() {
    if (cameraClampTimer) cameraClampTimer->invalidate();
    std::weak_ptr<PreviewViewController> weak = weak_from_this();
    // The main queue runs inside every nested event loop too, so the clamp goes on while the
    // user drags.
    cameraClampTimer = std::make_unique<dispatch::RepeatingTimer>(
        dispatch::mainQueue(), std::chrono::milliseconds(100), [weak] {
            if (const auto self = weak.lock()) self->clampCameraDistance();
        });
}

void PreviewViewController::playAnimation(std::int64_t index, const std::shared_ptr<scenegraph::Scene>& scene) {
    scene->setPaused(false);
    if (index < 0 || static_cast<std::size_t>(index) >= allGLTFAnimations.size()) return;
    // Whatever played goes; the key is always the one selectedAnimationKey.
    AnimationPlayback::replace(*scene->rootNode(), selectedAnimationKey, allGLTFAnimations[static_cast<std::size_t>(index)]);
    currentAnimationIndex = index;
    currentAnimationKey = selectedAnimationKey;
    refreshAnimationSelector();
    if (scnView) scnView->update();  // starts the frames of the new animation
}

std::function<void(std::int64_t)> PreviewViewController::selectAction() {
    std::weak_ptr<PreviewViewController> weak = weak_from_this();
    return [weak](std::int64_t index) {
        const auto self = weak.lock();
        if (!self || !self->scnView || !self->scnView->scene()) return;
        const auto scene = self->scnView->scene();
        self->playAnimation(index, scene);
    };
}

void PreviewViewController::installAnimationSelector() {
    auto* host = new AnimationSelectorHostView(PreviewAnimationSelectorView{{}, 0, selectAction()}, scnView);
    host->hide();
    // Leading and top edges 12 points inside the scene view; the size is the menu's own.
    host->move(scnView->layoutDirection() == Qt::RightToLeft ? scnView->width() - 12 - host->width() : 12, 12);
    animationSelectorHostView = host;
}

void PreviewViewController::refreshAnimationSelector() {
    std::vector<std::string> titles = AnimationPlayback::displayNames(allGLTFAnimations);
    animationSelectorHostView->setRootView(PreviewAnimationSelectorView{std::move(titles), currentAnimationIndex, selectAction()});
}

}  // namespace orvalis
