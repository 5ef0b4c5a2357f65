#pragma once
// A camera attached to a node; it looks along the node's -z with the node's +y up.
// Plain data; used on one thread at a time (the thread that owns its scene).

#include <string>

namespace orvalis::scenegraph {

class Camera {
public:
    std::string name;
    // Vertical field of view in degrees; the horizontal one follows the view's aspect ratio.
    double yFov = 60;
    double zNear = 1;
    double zFar = 100;
    bool usesOrthographicProjection = false;
    // Half the visible height in world units (the visible width is that times the aspect ratio).
    double orthographicScale = 1;
};

}  // namespace orvalis::scenegraph
