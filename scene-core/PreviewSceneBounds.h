#pragma once
// The measured extent of a scene's geometry, as the framing code uses it. Plain value;
// thread-safe.

#include "platform/scenegraph/Vector.h"

namespace orvalis {

struct PreviewSceneBounds {
    scenegraph::Float3 center;
    float radius = 0.001f;       // framing radius, never below 0.001
    scenegraph::Float3 extents;  // edge lengths along x, y, z, never negative
};

}  // namespace orvalis
