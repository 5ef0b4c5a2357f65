#pragma once
// Measures a scene's geometry and makes cameras that frame it, the same way in every
// program. The functions only read the scene and return values or new, unattached nodes;
// they keep no state and take no locks. Any thread that may read the scene (the main
// thread for a shown scene, a thumbnail request's task for its own scene). Arithmetic is in
// 32-bit floats: the scene graph's doubles are narrowed per component first.

#include <memory>

#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Vector.h"
#include "scene-core/PreviewSceneBounds.h"

namespace orvalis::PreviewSceneCameraFactory {

// The node's own bounding box; radius from the largest extent.
PreviewSceneBounds axisAlignedBounds(const scenegraph::Node& node);
// The node's own bounding box; radius from the diagonal.
PreviewSceneBounds axisAlignedThumbnailBounds(const scenegraph::Node& node);

// The box, in `sceneRoot`'s space, around the corners of every geometry's bounding box in
// `node`'s subtree; radius from the largest extent. Corners with an infinite or
// not-a-number coordinate are skipped. Without any usable corner: centre (0, 0, 0),
// extents (2, 2, 2).
PreviewSceneBounds worldGeometryBounds(const scenegraph::Node& node, const scenegraph::Node& sceneRoot);
// As worldGeometryBounds, radius from the diagonal.
PreviewSceneBounds worldGeometryThumbnailBounds(const scenegraph::Node& node,
                                                const scenegraph::Node& sceneRoot);

// A new node named "KestradaMainCamera" with a new camera (perspective or orthographic),
// placed along `viewDirection` (from the centre towards the camera, any length; a zero or
// not-a-number direction gives the preset's) at a distance that fits `radius`, looking at
// `center`.
std::shared_ptr<scenegraph::Node> makeInteractiveCameraNode(const scenegraph::Float3& center, float radius,
                                                            bool isOrthographic,
                                                            const scenegraph::Float3& viewDirection);

// A new unnamed node with a new orthographic camera whose scale fits `radius` into an image
// of `renderSize` (width, height in points), looking at `center` along the thumbnail
// preset's direction.
std::shared_ptr<scenegraph::Node> makeThumbnailCameraNode(const scenegraph::Float3& center, float radius,
                                                          const scenegraph::Size& renderSize);

}  // namespace orvalis::PreviewSceneCameraFactory
