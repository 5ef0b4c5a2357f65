#pragma once
// A camera placement in world coordinates: where the camera stands, the point it aims at
// (which also becomes the orbit target) and the direction that is up on screen. Plain
// value; thread-safe.

#include "platform/scenegraph/Vector.h"

namespace orvalis {

struct PreviewCameraParameters {
    scenegraph::Float3 position;
    scenegraph::Float3 lookAt;
    scenegraph::Float3 up;
};

}  // namespace orvalis
