#pragma once
// A light attached to a node. Directional and spot lights shine along the node's -z.
// Plain data; used on one thread at a time (the thread that owns its scene).

#include <optional>
#include <string>

#include "platform/scenegraph/Vector.h"

namespace orvalis::scenegraph {

enum class LightType { Ambient, Directional, Omni, Spot };

class Light {
public:
    std::string name;
    LightType type = LightType::Omni;
    // Linear RGB.
    Vec3 color{1, 1, 1};
    // 1000 is the neutral strength: the light contributes color * intensity / 1000.
    double intensity = 1000;
    // Spot cone half-angles in degrees, measured from the axis: full strength inside the
    // inner angle, none outside the outer one.
    double spotInnerAngle = 0;
    double spotOuterAngle = 45;
    // Distance at which an omni or spot light's effect ends; none means unlimited.
    std::optional<double> range;
    bool castsShadow = false;
};

}  // namespace orvalis::scenegraph
