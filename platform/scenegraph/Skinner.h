#pragma once
// Skinning data of a node's geometry (a glTF skin): joint nodes, their inverse bind
// matrices and the skeleton root. Joints are held weakly, since they live in the same tree
// as the node that owns the skinner. Used on one thread at a time (the thread that owns its
// scene).

#include <memory>
#include <vector>

#include "platform/scenegraph/BoundingBox.h"
#include "platform/scenegraph/Mat4.h"

namespace orvalis::scenegraph {

class Geometry;
class Morpher;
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
    // The same from the joints' model world transforms (running animations left out).
    std::vector<Mat4> modelJointMatrices() const;

    // The box of `geometry` as drawn in the model pose, carried into a space by `intoSpace`
    // (the inverse of the skinned node's world transform gives the node's own space):
    // elements with joints and weights are morphed with the morpher's model weights, then
    // skinned to world space; the other elements count as stored, already in that space.
    // False (and `box` untouched) when no vertex lands at a finite point.
    bool drawnBoundingBox(const Geometry& geometry, const Morpher* morpher, const Mat4& intoSpace,
                          BoundingBox& box) const;
};

}  // namespace orvalis::scenegraph
