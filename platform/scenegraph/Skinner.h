#pragma once
// Skinning data of a node's geometry (a glTF skin): joint nodes, their inverse bind
// matrices and the skeleton root. Joints are held weakly, since they live in the same tree
// as the node that owns the skinner. Used on one thread at a time (the thread that owns its
// scene).

#include <memory>
#include <vector>

#include "platform/scenegraph/Mat4.h"

namespace orvalis::scenegraph {

class Node;

class Skinner {
public:
    std::vector<std::weak_ptr<Node>> joints;
    // One per joint; a joint without one uses the identity.
    std::vector<Mat4> inverseBindMatrices;
    std::weak_ptr<Node> skeleton;

    // For each joint: its presentation world transform times its inverse bind matrix, the
    // matrix that takes a bind-pose vertex to world space. A joint that is gone gives the
    // identity.
    std::vector<Mat4> jointMatrices() const;
};

}  // namespace orvalis::scenegraph
