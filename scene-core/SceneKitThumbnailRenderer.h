#pragma once
// Renders one still image of a scene off screen: frames `axisNode` with the thumbnail
// camera, adds a fixed rig of three lights (ambient, key, fill) and takes one snapshot on
// the default render device. The camera and lights are added to the caller's scene and stay
// there. May be used on any thread that may touch the scene.

#include <memory>
#include <optional>

#include "platform/foundation/RasterImage.h"
#include "platform/render/AntialiasingMode.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Vector.h"

namespace orvalis {

struct SceneKitThumbnailRenderer {
    // `renderSize` in points, taken as pixels. None when there is no render device or the
    // snapshot fails.
    std::optional<RasterImage> renderScene(const std::shared_ptr<scenegraph::Scene>& scene,
                                           const std::shared_ptr<scenegraph::Node>& axisNode,
                                           const std::shared_ptr<scenegraph::Node>& modelRoot,
                                           const scenegraph::Size& renderSize,
                                           render::AntialiasingMode antialiasingMode) const;
};

}  // namespace orvalis
