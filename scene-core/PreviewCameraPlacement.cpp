/*
 * Pure camera formulas for the preview: fit and placement distances from a model radius and field
 * of view, fixed view axes, a look-at basis turned into a column-major transform, and the switch
 * between perspective distance and orthographic scale. orthographicScaleFor and
 * perspectivePositionFor are inverse steps, scale = distance × tan(angle) and distance = scale /
 * tan(angle), so switching back and forth keeps the visible size.
 */
#include "scene-core/PreviewCameraPlacement.h"

#include <algorithm>
#include <cmath>

#include "scene-core/PreviewInteractiveCameraPreset.h"

namespace orvalis::PreviewCameraPlacement {
namespace {

// The single-precision pi of the camera arithmetic.
constexpr float kPi = 3.1415925f;
constexpr float kMinimumFitDistance = PreviewInteractiveCameraPreset::minimumDistance;  // 1.5
constexpr float kFitMultiplier = PreviewInteractiveCameraPreset::fitMultiplier;         // 1.5
// A placed camera stands this many model radii from the centre.
constexpr float kPlacementMultiplier = 2.5f;

// `v`, or +z when it is (nearly) the zero vector: |v|² below 0.000001.
Float3 directionOrPlusZ(const Float3& v) {
    return dot(v, v) < 0.000001f ? Float3{0, 0, 1} : v.normalized();
}

}  // namespace

float halfFieldOfView(double fieldOfViewDegrees) {
    // For 60 degrees: 60 × 3.1415925 / 180 × 0.5 ≈ 0.5236 radians.
    return static_cast<float>(fieldOfViewDegrees) * kPi / 180.0f * 0.5f;
}

float fitDistance(float radius, float halfFieldOfView) {
    // With radius 1 and half angle 0.5236: 1 / tan 0.5236 ≈ 1.732, times 1.5 ≈ 2.598, which is
    // above the 1.5 floor.
    const float fitted = (radius / std::tan(halfFieldOfView)) * kFitMultiplier;
    return fitted > kMinimumFitDistance ? fitted : kMinimumFitDistance;
}

float orthographicScale(float distance, float halfFieldOfView) { return distance * std::tan(halfFieldOfView); }

Axes axes(ViewOrientation orientation) {
    switch (orientation) {
        case ViewOrientation::front: return {{0, 0, 1}, {0, 1, 0}};
        case ViewOrientation::back: return {{0, 0, -1}, {0, 1, 0}};
        case ViewOrientation::top: return {{0, 1, 0}, {0, 0, -1}};
        case ViewOrientation::bottom: return {{0, -1, 0}, {0, 0, 1}};
        case ViewOrientation::left: return {{-1, 0, 0}, {0, 1, 0}};
        case ViewOrientation::right: return {{1, 0, 0}, {0, 1, 0}};
    }
    return {{0, 0, 1}, {0, 1, 0}};  // not reached: every orientation is listed
}

Axes resetAxes() { return {PreviewInteractiveCameraPreset::viewDirection(), {0, 1, 0}}; }

PreviewCameraParameters placement(const Axes& axes, const Float3& center, float radius) {
    // Radius 0.4 gives 2.5 × 0.4 = 1.0, which is raised to 1.5.
    const float distance = std::max(kMinimumFitDistance, kPlacementMultiplier * radius);
    return {center + axes.direction * distance, center, axes.up};
}

Float3 positionAtDistance(const Float3& position, const Float3& target, float distance) {
    return target + directionOrPlusZ(position - target) * distance;
}

// Radius 0.05 gives 100 × 0.05 = 5, which is raised to 10.
float resetZFar(float radius) { return std::max(10.0f, 100.0f * radius); }

Basis lookAtBasis(const Float3& position, const Float3& lookAt, const Float3& up) {
    const Float3 offset = position - lookAt;
    const float offsetLength = offset.length();
    const Float3 z = offsetLength > 0.0001f ? offset / offsetLength : Float3{0, 0, 1};
    const Float3 side = cross(up, z);
    const Float3 x = side.length() > 0.0001f ? side.normalized() : Float3{1, 0, 0};
    const Float3 y = cross(z, x).normalized();
    return {x, y, z};
}

scenegraph::Mat4 lookAtTransform(const Float3& position, const Float3& lookAt, const Float3& up) {
    const Basis b = lookAtBasis(position, lookAt, up);
    // In column-major order, the first three columns are the camera's axes and the fourth its
    // position, so the matrix maps camera space into world space.
    const double columns[16] = {b.x.x, b.x.y, b.x.z, 0,   b.y.x, b.y.y, b.y.z, 0,
                                b.z.x, b.z.y, b.z.z, 0,   position.x, position.y, position.z, 1};
    return scenegraph::Mat4::fromColumnMajor(columns);
}

float orthographicScaleFor(const Float3& position, const Float3& target, float halfFieldOfView) {
    return orthographicScale(std::max(0.1f, (position - target).length()), halfFieldOfView);
}

Float3 perspectivePositionFor(const Float3& position, const Float3& target, float scale, float halfFieldOfView) {
    return positionAtDistance(position, target, scale / std::tan(halfFieldOfView));
}

DistanceLimits distanceLimits(float radius) {
    // Radius 1 gives [0.3, 100]; radius 10 gives [3, 500].
    const float r = std::max(0.001f, radius);
    return {std::max(0.1f, r * 0.3f), std::max(100.0f, r * 50.0f)};
}

std::optional<Float3> clampedPosition(const Float3& position, const Float3& center, const DistanceLimits& limits) {
    const Float3 offset = position - center;
    const float d = offset.length();
    // The negated comparison also rejects NaN distances.
    if (!std::isfinite(d) || !(d > 1e-6f)) return std::nullopt;
    float c = d;
    if (c <= limits.minimum) c = limits.minimum;
    if (c > limits.maximum) c = limits.maximum;
    // A change below 1e-4 is not worth a move. With limits [0.3, 100], a distance of 0.2 goes to
    // 0.3 along the same direction, while 50 stays.
    if (std::fabs(c - d) < 1e-4f) return std::nullopt;
    return center + offset / d * c;
}

}  // namespace orvalis::PreviewCameraPlacement
