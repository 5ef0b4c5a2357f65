#pragma once
// A scene with the two nodes that framing needs: the node whose box is framed and the
// model's root. Plain value record.

#include <memory>

#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis {

struct PreviewSceneBuildOutput {
    std::shared_ptr<scenegraph::Scene> scene;
    std::shared_ptr<scenegraph::Node> axisNode;
    std::shared_ptr<scenegraph::Node> modelRoot;
};

}  // namespace orvalis
