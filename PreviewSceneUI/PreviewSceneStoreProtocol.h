#pragma once
// The document store as the viewer kit sees it: the scene view, the camera control bar and
// the window host read and drive a document only through this interface, never through a
// concrete store.
//
// A store notifies its subscribers synchronously after each change of a published property
// (currentFileURL, scene, loadState, isOrthographic, lightIntensity, pendingCameraAction,
// isWireframeEnabled, and whatever the concrete store publishes besides), once per change,
// with the new value already in place. It sets modelCenter and modelRadius before it
// publishes the scene that they describe. During a notice `changedProperty` names the
// property that changed, so that a subscriber can skip work that would change nothing.
//
// Main thread only, like every store and view; no locks. A subscriber may end its
// subscription at any time, also from inside a notice, and may outlive the store or be
// destroyed before it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "PreviewSceneUI/CameraAction.h"
#include "PreviewSceneUI/PreviewSceneLoadState.h"
#include "PreviewSceneUI/StoreProperty.h"
#include "PreviewSceneUI/StoreSubscription.h"
#include "platform/foundation/Url.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Vector.h"
#include "scene-core/PreviewCameraParameters.h"
#include "scene-core/ViewOrientation.h"

namespace orvalis {

class PreviewSceneStoreProtocol {
public:
    using ChangeHandler = std::function<void()>;

    virtual ~PreviewSceneStoreProtocol();
    PreviewSceneStoreProtocol(const PreviewSceneStoreProtocol&) = delete;
    PreviewSceneStoreProtocol& operator=(const PreviewSceneStoreProtocol&) = delete;

    // `onChange` runs after every published change, in the order of subscription.
    [[nodiscard]] StoreSubscription subscribe(ChangeHandler onChange);
    // The property whose change is being published; `other` outside a notice.
    StoreProperty changedProperty() const;

    // 1. The file on show, if any.
    virtual const std::optional<Url>& currentFileURL() const = 0;
    // 2. The scene to show, if any.
    virtual std::shared_ptr<scenegraph::Scene> scene() const = 0;
    // 3. Drives the host's empty, loading and failed displays.
    virtual PreviewSceneLoadState loadState() const = 0;
    // 4. The current projection; a store flips it before it publishes a toggle action.
    virtual bool isOrthographic() const = 0;
    virtual void setIsOrthographic(bool value) = 0;
    // 5. Light level, a multiplier of the lights' base intensities.
    virtual double lightIntensity() const = 0;
    virtual void setLightIntensity(double value) = 0;
    // 6. The camera request waiting to be carried out; the scene view clears it (on the
    //    main queue, never inside a notice) before it applies its copy.
    virtual const std::optional<CameraAction>& pendingCameraAction() const = 0;
    virtual void setPendingCameraAction(std::optional<CameraAction> value) = 0;
    // 7. The neutral light level.
    virtual double defaultLightIntensity() const = 0;
    // 8. The levels that cycleLightIntensity steps through.
    virtual std::vector<double> lightIntensityLevels() const = 0;
    // 9, 10. Whether the documents have a wireframe form, and whether it is shown.
    virtual bool supportsWireframe() const = 0;
    virtual bool isWireframeEnabled() const = 0;
    virtual void setIsWireframeEnabled(bool value) = 0;
    // 11, 12. The framed model, in world units.
    virtual float modelRadius() const = 0;
    virtual scenegraph::Float3 modelCenter() const = 0;
    // 13-17. Requests of the control bar.
    virtual void resetCamera() = 0;
    virtual void toggleOrthographic() = 0;
    virtual void toggleWireframe() = 0;
    virtual void setViewOrientation(ViewOrientation orientation) = 0;
    virtual void cycleLightIntensity() = 0;
    // 18. The placement for an orientation or reset action; none for anything else (the
    //     scene view then leaves the camera alone).
    virtual std::optional<PreviewCameraParameters> cameraParameters(const CameraAction& action) const = 0;
    // 19. Distance from the target at which a reset places a camera whose vertical half
    //     field of view is `halfFieldOfView` radians.
    virtual float fitDistance(float halfFieldOfView) const = 0;
    // 20, 21. Empty-scene policy: when the first answers true, the scene view turns the
    //     user's camera control off while sceneHasContent answers false.
    virtual bool disablesCameraControlForEmptyScene() const = 0;
    virtual bool sceneHasContent(const scenegraph::Scene& scene) const = 0;
    // 22. Starts (again) the selected animation on the shown scene; the scene view calls it
    //     on the main queue once the scene is installed.
    virtual void applySelectedAnimation() = 0;

protected:
    PreviewSceneStoreProtocol();
    // Tells every subscriber, synchronously, that the published `property` changed. Stops
    // when a handler destroys the store.
    void publishChange(StoreProperty property = StoreProperty::other);

private:
    std::shared_ptr<detail::StoreSubscribers> subscribers_;
};

}  // namespace orvalis
