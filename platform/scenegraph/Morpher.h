#pragma once
// Morph targets of a node's geometry: per geometry element, one displacement set per target,
// and the weights that blend them. Used on one thread at a time (the thread that owns its
// scene).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/scenegraph/Geometry.h"

namespace orvalis::scenegraph {

// Displacements added to an element's vertices, weighted; each source is empty or has one
// entry per vertex of the element (positions and normals 3 components, tangents 3).
struct MorphTarget {
    VertexSource positions;
    VertexSource normals;
    VertexSource tangents;
};

class Morpher {
public:
    // targets[element][target]; every element has the same number of targets.
    std::vector<std::vector<MorphTarget>> targets;
    std::vector<std::string> targetNames;  // may be empty
    // The node's own weights (the mesh's default weights), one per target.
    std::vector<double> weights;

    std::size_t targetCount() const;
    // The weights with running animations applied (the node's own weights when none).
    const std::vector<double>& presentationWeights() const {
        return animatedWeights_ ? *animatedWeights_ : weights;
    }

private:
    friend class AnimationEvaluator;
    std::optional<std::vector<double>> animatedWeights_;
};

}  // namespace orvalis::scenegraph
