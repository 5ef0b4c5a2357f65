#pragma once
// Gathers a Frame from a scene graph's presentation values (apply the scene's animations
// first). Thread-safe for different scenes; a scene is read by one thread at a time.

#include <cstdint>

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

// How many points, line segments and triangles the frame's draws make, each element counted
// once per instance: the work of drawing it, whatever the scene looks like.
std::uint64_t drawnPrimitiveCount(const Frame& frame);

// How many times over the frame's draws may cover the picture: for each draw, and each of
// its instances, the share of the picture that the projection of the geometry's bounding
// box covers (all of it where the box reaches behind the camera, or for skinned geometry).
// A bound of the work of filling the picture, which the primitive count does not see: a
// mesh drawn a million times in one place makes few triangles but covers the picture a
// million times over.
double drawnCoverage(const Frame& frame);

// The OpenGL projection of `camera` for an image of that aspect ratio: vertical field of
// view, or an orthographic scale of half the visible height.
scenegraph::Mat4 projectionMatrix(const scenegraph::Camera& camera, double aspect);

}  // namespace orvalis::render
