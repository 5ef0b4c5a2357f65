#pragma once
// Gathers a Frame from a scene graph's presentation values (apply the scene's animations
// first). Thread-safe for different scenes; a scene is read by one thread at a time.

#include "platform/render/internal/Frame.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::render {

// `pointOfView`: the node whose camera looks; none picks the first node with a camera in the
// scene, and failing that a camera on +z that looks at the middle of what is drawn. A point
// of view without a camera uses a new camera's values. `aspect` is width / height.
// With `automaticDefaultLighting` and no light in the scene, one neutral directional light
// shines from the point of view along its view direction.
Frame buildFrame(const scenegraph::Scene& scene, const scenegraph::Node* pointOfView,
                 bool automaticDefaultLighting, double aspect);

// The OpenGL projection of `camera` for an image of that aspect ratio: vertical field of
// view, or an orthographic scale of half the visible height.
scenegraph::Mat4 projectionMatrix(const scenegraph::Camera& camera, double aspect);

}  // namespace orvalis::render
