#pragma once
// Camera constants of the interactive views. Thread-safe.

#include <string_view>

#include "platform/scenegraph/Vector.h"

namespace orvalis::PreviewInteractiveCameraPreset {

// (-0.5, 0.65, 0.7) scaled to unit length, from the centre towards the camera; computed
// once, on first use.
const scenegraph::Float3& viewDirection();
inline constexpr float fitMultiplier = 1.5f;
inline constexpr float minimumDistance = 1.5f;
inline constexpr double zNear = 0.1;
inline constexpr float zFarMultiplier = 100.0f;
inline constexpr std::string_view cameraNodeName = "KestradaMainCamera";

}  // namespace orvalis::PreviewInteractiveCameraPreset
