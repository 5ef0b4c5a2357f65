#pragma once
// The scene view's default camera controller: turns its point of view about a target
// (orbit turntable: world +y stays up, the vertical angle kept within limits), zooms
// towards the target (an orthographic camera changes its scale instead) and, with inertia,
// keeps turning for a moment after a fling. It reads the point of view's current place
// at every step, so code may move the node between steps; assigning the node again
// (setPointOfView) also ends any turning left over from a fling.
// Main thread only (it moves a node of a shown scene).

#include <memory>

#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Vector.h"

namespace orvalis::ui {

enum class InteractionMode { OrbitTurntable };

class CameraController {
public:
    scenegraph::Vec3 target{0, 0, 0};
    bool inertiaEnabled = false;
    InteractionMode interactionMode = InteractionMode::OrbitTurntable;
    // When on, the view puts the target on the centre of the scene's box as a drag begins.
    bool automaticTarget = false;
    // Degrees above (positive) or below the horizon; both 0 means no limit beyond the poles.
    double minimumVerticalAngle = 0;
    double maximumVerticalAngle = 0;

    const std::shared_ptr<scenegraph::Node>& pointOfView() const { return pointOfView_; }
    void setPointOfView(std::shared_ptr<scenegraph::Node> node);

    // Turns the point of view about the target: `yawDegrees` about world +y (positive turns
    // the camera to the left around the target, the scene appearing to turn right),
    // `pitchDegrees` up over the target. The distance to the target is kept; the camera
    // ends looking at the target. Nothing happens without a point of view, with the camera
    // on the target, or with a non-finite place.
    void rotate(double yawDegrees, double pitchDegrees);
    // Moves the camera towards the target (`factor` below 1) or away (above 1) along its
    // line to the target; an orthographic camera scales its orthographic scale instead.
    // Factors that are not finite and above 0 are ignored.
    void zoom(double factor);

    // The camera's angle above the horizon as seen from the target, in degrees.
    double verticalAngle() const;

    // Inertia: a drag reports its moves with their time; at the end, turning goes on with
    // the drag's last speed, slowing down, while step() is called.
    void beginInteraction();
    void dragBy(double yawDegrees, double pitchDegrees, double seconds);
    void endInteraction();
    // Advances the turning left over from a fling by `seconds`; false when there is none.
    bool step(double seconds);
    bool isTurning() const { return turning_; }

private:
    // The vertical range that rotations keep to, in degrees.
    void verticalRange(double& low, double& high) const;

    std::shared_ptr<scenegraph::Node> pointOfView_;
    double yawSpeed_ = 0;    // degrees per second
    double pitchSpeed_ = 0;  // degrees per second
    bool turning_ = false;
};

}  // namespace orvalis::ui
