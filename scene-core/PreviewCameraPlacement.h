#pragma once
// The camera arithmetic of the interactive views, in one place: where a camera stands for
// a view direction or a reset, the distance that fits a model into the view, the look-at
// basis, the two halves of a projection switch and the distance range of the preview's
// orbit. Plain functions over the scene graph's 32-bit vectors; they touch no node, no
// view and no state. Thread-safe.

#include <optional>

#include "platform/scenegraph/Mat4.h"
#include "platform/scenegraph/Vector.h"
#include "scene-core/PreviewCameraParameters.h"
#include "scene-core/ViewOrientation.h"

namespace orvalis::PreviewCameraPlacement {

using scenegraph::Float3;

// Half of a vertical field of view given in degrees, in radians, in 32-bit arithmetic:
// degrees × 3.1415925 / 180 × 0.5, in that order (3.1415925 rather than the nearest float
// to pi, 3.1415927).
float halfFieldOfView(double fieldOfViewDegrees);

// The distance from the centre at which a model of `radius` fills a view whose vertical
// half angle is `halfFieldOfView` (radians): (radius / tan(angle)) × 1.5, never below 1.5;
// an angle that gives no number (not a number, or a tangent of 0) also gives 1.5.
float fitDistance(float radius, float halfFieldOfView);

// The orthographic scale that shows at `distance` what a perspective camera of that half
// angle shows there: distance × tan(angle).
float orthographicScale(float distance, float halfFieldOfView);

// The direction from the model's centre towards the camera, and the up direction on screen.
struct Axes {
    Float3 direction;
    Float3 up;
};
// front (0, 0, 1), back (0, 0, -1), left (-1, 0, 0) and right (1, 0, 0) with up (0, 1, 0);
// top (0, 1, 0) with up (0, 0, -1); bottom (0, -1, 0) with up (0, 0, 1).
Axes axes(ViewOrientation orientation);
// The interactive preset's view direction with up (0, 1, 0).
Axes resetAxes();

// The camera `axes.direction` × max(1.5, 2.5 × radius) away from `center`, looking at it.
PreviewCameraParameters placement(const Axes& axes, const Float3& center, float radius);

// The point `distance` from `target` on the ray from `target` through `position`; the ray
// runs along +z when `position` lies within 0.001 of `target`.
Float3 positionAtDistance(const Float3& position, const Float3& target, float distance);

// The planes a reset gives the camera: near 0.1, far max(10, 100 × radius).
inline constexpr float resetZNear = 0.1f;
float resetZFar(float radius);

// The camera's axes in world space for a camera at `position` looking at `lookAt` with
// `up` up: z = normalize(position − lookAt), or (0, 0, 1) when they are within 0.0001;
// x = normalize(up × z), or (1, 0, 0) when that product is within 0.0001 of zero;
// y = normalize(z × x).
struct Basis {
    Float3 x, y, z;
};
Basis lookAtBasis(const Float3& position, const Float3& lookAt, const Float3& up);
// The node transform with the columns (x, 0), (y, 0), (z, 0) and (position, 1): the camera
// stands at `position` and looks along −z, towards `lookAt`.
scenegraph::Mat4 lookAtTransform(const Float3& position, const Float3& lookAt, const Float3& up);

// Switching a camera at `position` that orbits `target`:
// to orthographic, the scale tan(angle) × max(0.1, |position − target|) (the camera stays);
float orthographicScaleFor(const Float3& position, const Float3& target, float halfFieldOfView);
// to perspective, the position that shows what `scale` showed: scale / tan(angle) from
// `target`, along the line from `target` through `position` (+z when on it).
Float3 perspectivePositionFor(const Float3& position, const Float3& target, float scale, float halfFieldOfView);

// The distance range of an orbit about a model of `radius` (raised to 0.001):
// [max(0.1, 0.3 × r), max(100, 50 × r)]. The defaults are the range before any model.
struct DistanceLimits {
    float minimum = 0.1f;
    float maximum = 100.0f;
};
DistanceLimits distanceLimits(float radius);

// Where a camera at `position` goes to keep its distance from `center` within `limits`,
// on the same line of sight; none when it may stay: the distance is within range (by less
// than 0.0001 outside it), 1e-6 or less, or not finite.
std::optional<Float3> clampedPosition(const Float3& position, const Float3& center, const DistanceLimits& limits);

}  // namespace orvalis::PreviewCameraPlacement
