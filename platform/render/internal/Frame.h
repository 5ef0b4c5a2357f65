#pragma once
// What one drawing of a scene needs, gathered from the scene graph on the CPU: the camera,
// the lights and the nodes' geometry elements with their world placement.
// Plain values; used by one thread at a time. Pointers refer into the scene drawn, which
// must stay unchanged until the frame is drawn.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/scenegraph/Mat4.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Vector.h"

namespace orvalis::render {

enum class FrameLightType { Directional = 1, Point = 2, Spot = 3 };

struct FrameLight {
    FrameLightType type = FrameLightType::Point;
    scenegraph::Vec3 radiance;   // colour x intensity / 1000
    scenegraph::Vec3 position;   // world space
    scenegraph::Vec3 direction;  // world space, unit length, the way the light travels
    double range = 0;            // 0: unlimited
    double cosInner = 1;
    double cosOuter = 0;
};

// One geometry element of one node.
struct FrameDraw {
    const scenegraph::Node* node = nullptr;
    const scenegraph::Geometry* geometry = nullptr;
    std::size_t element = 0;
    scenegraph::Mat4 model;                   // identity for a skinned element (its joints place it)
    std::vector<scenegraph::Mat4> instances;  // empty: drawn once
    bool morphed = false;
    bool skinned = false;
    std::vector<scenegraph::Mat4> jointMatrices;  // when skinned
};

struct Frame {
    scenegraph::Mat4 view;        // world to camera
    scenegraph::Mat4 projection;  // camera to clip space (OpenGL's -1..1 depth)
    scenegraph::Vec3 cameraPosition;
    std::vector<FrameLight> lights;
    scenegraph::Vec3 ambient;  // sum of the ambient lights
    std::optional<scenegraph::Vec4> background;
    std::vector<FrameDraw> draws;
};

}  // namespace orvalis::render
