#pragma once
// Camera constants of still images (thumbnails). Thread-safe.

#include "platform/scenegraph/Vector.h"

namespace orvalis::PreviewThumbnailCameraPreset {

// (-0.5, 0.70710677, 0.5) scaled to unit length, from the centre towards the camera;
// computed once, on first use.
const scenegraph::Float3& viewDirection();
inline constexpr float fitPadding = 1.18f;
inline constexpr float distanceMultiplier = 4.0f;
inline constexpr double zNear = 0.1;
inline constexpr float zFarRadiusMultiplier = 10.0f;

}  // namespace orvalis::PreviewThumbnailCameraPreset
