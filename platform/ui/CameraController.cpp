/*
 * Orbits a point-of-view node about `target`. Each call turns the node's offset from the target
 * into an elevation and a heading, changes them, puts the node back at the same distance and
 * points it at the target. Zoom scales that offset, or for an orthographic camera its scale. For
 * inertia, dragBy keeps a smoothed turning speed, endInteraction decides whether a fling goes on,
 * and step spends that speed with exponential decay. beginInteraction and setPointOfView clear it.
 * The node's place is read fresh on every call, so no orbit state is cached between calls.
 */
#include "platform/ui/CameraController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvalis::ui {
namespace {

using scenegraph::Vec3;

// Multiplying by this turns radians into degrees; dividing by it turns degrees back into radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;
// Turning the camera exactly onto the vertical axis would leave its heading undefined.
constexpr double kPoleLimit = 89.9;
// A fling slower than this (degrees per second) does not go on turning.
constexpr double kFlingThreshold = 20;
// Turning left over from a fling halves about every 0.17 s.
constexpr double kDecayPerSecond = 4;

// setPosition takes a place in the parent's space, so a world point is first converted by the
// parent; a node without a parent takes the world point unchanged.
void setWorldPosition(scenegraph::Node& node, const Vec3& world) {
    if (const auto parent = node.parent())
        node.setPosition(parent->convertPosition(world, nullptr));
    else
        node.setPosition(world);
}

}  // namespace

void CameraController::setPointOfView(std::shared_ptr<scenegraph::Node> node) {
    pointOfView_ = std::move(node);
    turning_ = false;
    yawSpeed_ = pitchSpeed_ = 0;
}

// Both limits 0 gives ±89.9. Otherwise the limits are sorted and then cut to ±89.9. For example,
// minimum 30 and maximum -100 give low -89.9 and high 30. Minimum 0 and maximum 45 give 0 to 45.
void CameraController::verticalRange(double& low, double& high) const {
    low = -kPoleLimit;
    high = kPoleLimit;
    if (minimumVerticalAngle != 0 || maximumVerticalAngle != 0) {
        low = std::max(low, std::min(minimumVerticalAngle, maximumVerticalAngle));
        high = std::min(high, std::max(minimumVerticalAngle, maximumVerticalAngle));
    }
}

double CameraController::verticalAngle() const {
    if (!pointOfView_) return 0;
    const Vec3 offset = pointOfView_->worldPosition() - target;
    const double distance = offset.length();
    // Written as !(distance > 0) so that a NaN distance also returns 0.
    if (!(distance > 0)) return 0;
    // The clamp keeps rounding from pushing the sine just past ±1, where asin would give NaN.
    return std::asin(std::clamp(offset.y / distance, -1.0, 1.0)) * kDegrees;
}

void CameraController::rotate(double yawDegrees, double pitchDegrees) {
    if (!pointOfView_ || !std::isfinite(yawDegrees) || !std::isfinite(pitchDegrees)) return;
    const Vec3 offset = pointOfView_->worldPosition() - target;
    const double distance = offset.length();
    if (!std::isfinite(distance) || distance < 1e-12) return;

    double low = 0, high = 0;
    verticalRange(low, high);
    const double elevation = std::asin(std::clamp(offset.y / distance, -1.0, 1.0)) * kDegrees;
    // Heading is measured from +z towards +x: an offset of (1, 0, 0) gives 90 degrees, and (0, 0,
    // 1) gives 0.
    const double heading = std::atan2(offset.x, offset.z) * kDegrees;
    // The clamp also pulls a camera that starts outside the range back inside it, even when the
    // pitch is 0.
    const double newElevation = std::clamp(elevation + pitchDegrees, low, high) / kDegrees;
    // A positive yaw lowers the heading.
    const double newHeading = (heading - yawDegrees) / kDegrees;
    // A unit vector. Elevation 0 and heading 0 give (0, 0, 1), straight along +z from the target.
    const Vec3 direction{std::cos(newElevation) * std::sin(newHeading), std::sin(newElevation),
                         std::cos(newElevation) * std::cos(newHeading)};
    setWorldPosition(*pointOfView_, target + direction * distance);
    // Called after the move, so the node faces the target from its new place.
    pointOfView_->lookAt(target);
}

void CameraController::zoom(double factor) {
    if (!pointOfView_ || !std::isfinite(factor) || !(factor > 0)) return;
    if (const auto& camera = pointOfView_->camera(); camera && camera->usesOrthographicProjection) {
        // The floor of 1e-6 keeps the scale above zero however small the factors get.
        camera->orthographicScale = std::max(1e-6, camera->orthographicScale * factor);
        return;
    }
    const Vec3 offset = pointOfView_->worldPosition() - target;
    const double distance = offset.length();
    if (!std::isfinite(distance) || distance < 1e-12) return;
    // The lower bound keeps the new distance at least 1e-6. From distance 10 with factor 1e-9, the
    // factor used is 1e-7, which gives a distance of exactly 1e-6.
    setWorldPosition(*pointOfView_, target + offset * std::max(factor, 1e-6 / distance));
}

void CameraController::beginInteraction() {
    turning_ = false;
    yawSpeed_ = pitchSpeed_ = 0;
}

void CameraController::dragBy(double yawDegrees, double pitchDegrees, double seconds) {
    rotate(yawDegrees, pitchDegrees);
    if (seconds > 0) {
        // Smoothed, so that one jittery move does not decide the fling.
        yawSpeed_ = 0.5 * yawSpeed_ + 0.5 * yawDegrees / seconds;
        pitchSpeed_ = 0.5 * pitchSpeed_ + 0.5 * pitchDegrees / seconds;
    }
}

void CameraController::endInteraction() {
    // The threshold applies to the combined speed. Yaw 15 and pitch 15 give about 21.2, so the
    // camera goes on turning.
    turning_ = inertiaEnabled && std::hypot(yawSpeed_, pitchSpeed_) > kFlingThreshold;
    if (!turning_) yawSpeed_ = pitchSpeed_ = 0;
}

bool CameraController::step(double seconds) {
    // A zero, negative or NaN time leaves everything as it is.
    if (!turning_ || !(seconds > 0)) return turning_;
    rotate(yawSpeed_ * seconds, pitchSpeed_ * seconds);
    // At 60 steps a second, keep is about 0.936 per step. A speed of 100 falls below 1 after about
    // 1.15 s, since ln(100)/4 ≈ 1.15.
    const double keep = std::exp(-kDecayPerSecond * seconds);
    yawSpeed_ *= keep;
    pitchSpeed_ *= keep;
    if (std::hypot(yawSpeed_, pitchSpeed_) < 1) {
        turning_ = false;
        yawSpeed_ = pitchSpeed_ = 0;
    }
    return turning_;
}

}  // namespace orvalis::ui
