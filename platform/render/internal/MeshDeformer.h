#pragma once
// The shape of a skinned or morphed geometry element at the current pose, computed on the
// CPU: morph targets first (weighted displacements), then skinning (the weighted joint
// matrices, which take the vertex to world space). Thread-safe (no shared state).

#include <vector>

#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Mat4.h"
#include "platform/scenegraph/Morpher.h"

namespace orvalis::render {

struct DeformedVertices {
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> normals;    // 3 per vertex, empty when the element has none
    std::vector<float> tangents;   // 4 per vertex, empty when the element has none
};

// `targets` and `weights` may be empty (no morphing); `jointMatrices` empty means no
// skinning. Joint indices past the matrices and non-finite weights count as weight 0; the
// remaining weights are scaled to sum to 1; a vertex whose weights sum to 0 keeps its
// morphed position (in the skin's space).
DeformedVertices deformElement(const scenegraph::GeometryElement& element,
                               const std::vector<scenegraph::MorphTarget>& targets,
                               const std::vector<double>& weights,
                               const std::vector<scenegraph::Mat4>& jointMatrices);

}  // namespace orvalis::render
