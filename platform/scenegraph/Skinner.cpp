/*
 * Computes skinning joint matrices and the drawn bounding box of skinned geometry. A shared helper
 * builds one matrix per joint from either the presentation or the model world transforms.
 * drawnBoundingBox uses the model ones: it adds morph target deltas with the morpher's weights,
 * blends the joint matrices by normalized vertex weights, and unites each finite transformed
 * vertex into an optional box. `box` is written only when some vertex landed at a finite point.
 */
#include "platform/scenegraph/Skinner.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Morpher.h"
#include "platform/scenegraph/Node.h"

namespace orvalis::scenegraph {

namespace {

// WorldOf chooses which world transform of a joint is used. The result keeps exactly one entry per
// joint, so vertex joint indices stay aligned with it.
template <class WorldOf>
std::vector<Mat4> matricesOf(const Skinner& skinner, WorldOf worldOf) {
    std::vector<Mat4> result;
    result.reserve(skinner.joints.size());
    for (std::size_t i = 0; i < skinner.joints.size(); ++i) {
        const std::shared_ptr<Node> joint = skinner.joints[i].lock();
        // An expired joint still takes its slot, as the identity, so later joints keep their
        // indices.
        if (!joint) {
            result.push_back(Mat4::identity());
            continue;
        }
        const Mat4 inverseBind =
            i < skinner.inverseBindMatrices.size() ? skinner.inverseBindMatrices[i] : Mat4::identity();
        result.push_back(worldOf(*joint) * inverseBind);
    }
    return result;
}

// Whether every joint and weight set of the element holds four values per vertex.
bool hasWellFormedSkin(const GeometryElement& element, std::size_t vertexCount) {
    const std::size_t sets = std::min(element.joints.size(), element.weights.size());
    for (std::size_t set = 0; set < sets; ++set) {
        if (element.joints[set].components != 4 || element.joints[set].count() < vertexCount ||
            element.weights[set].components != 4 || element.weights[set].count() < vertexCount)
            return false;
    }
    // Without at least one paired joint and weight set there is no skin to apply.
    return sets > 0;
}

}  // namespace

std::vector<Mat4> Skinner::jointMatrices() const {
    return matricesOf(*this, [](const Node& joint) { return joint.presentationWorldTransform(); });
}

std::vector<Mat4> Skinner::modelJointMatrices() const {
    return matricesOf(*this, [](const Node& joint) { return joint.worldTransform(); });
}

bool Skinner::drawnBoundingBox(const Geometry& geometry, const Morpher* morpher, const Mat4& intoSpace,
                               BoundingBox& box) const {
    const std::vector<Mat4> matrices = modelJointMatrices();
    std::optional<BoundingBox> result;
    auto include = [&](const Vec3& p) {
        if (p.isFinite()) unite(result, BoundingBox{p, p});
    };
    for (std::size_t e = 0; e < geometry.elements.size(); ++e) {
        const GeometryElement& element = geometry.elements[e];
        const VertexSource& positions = element.positions;
        // A source with fewer than three components cannot give a position, so the element is
        // skipped.
        if (positions.components < 3) continue;
        const std::size_t n = positions.count();
        auto stored = [&](std::size_t v) {
            // Values are packed by component count, so a four-component source is read by its
            // first three values.
            const float* p = positions.data.data() + v * positions.components;
            return Vec3{p[0], p[1], p[2]};
        };
        // The renderer skins an element only when the skin has joints and the element
        // joint and weight sets; it draws the rest with the node's transform.
        if (matrices.empty() || element.joints.empty() || element.weights.empty()) {
            for (std::size_t v = 0; v < n; ++v) {
                const Vec3 p = stored(v);
                if (p.isFinite()) include(p);
            }
            continue;
        }
        const std::vector<MorphTarget>* targets =
            morpher && e < morpher->targets.size() ? &morpher->targets[e] : nullptr;
        const bool skinned = hasWellFormedSkin(element, n);
        const std::size_t sets = std::min(element.joints.size(), element.weights.size());
        for (std::size_t v = 0; v < n; ++v) {
            Vec3 p = stored(v);
            if (targets) {
                // Only targets that also have a weight are applied.
                for (std::size_t t = 0; t < targets->size() && t < morpher->weights.size(); ++t) {
                    const VertexSource& delta = (*targets)[t].positions;
                    const double w = morpher->weights[t];
                    // A zero, non-finite or short delta is skipped, so one bad target leaves the
                    // other targets' effect on the vertex intact.
                    if (w == 0 || !std::isfinite(w) || delta.components != 3 || delta.count() < n) continue;
                    p = p + Vec3{delta.data[v * 3], delta.data[v * 3 + 1], delta.data[v * 3 + 2]} * w;
                }
            }
            // The weighted joint matrices, their weights scaled to sum to 1; joints out of
            // range and weights that are not finite count for nothing. A vertex with no
            // weight (or a malformed skin) is drawn where it is, in world space.
            Vec3 world = p;
            if (skinned) {
                Vec3 sum{};
                double total = 0;
                for (std::size_t set = 0; set < sets; ++set) {
                    for (int k = 0; k < 4; ++k) {
                        const double weight = element.weights[set].data[v * 4 + k];
                        const double joint = element.joints[set].data[v * 4 + k];
                        // The negated comparisons also reject NaN weights and NaN joint indices.
                        if (!(weight != 0) || !std::isfinite(weight) || !(joint >= 0) ||
                            joint >= static_cast<double>(matrices.size()))
                            continue;
                        sum = sum + matrices[static_cast<std::size_t>(joint)].transformPoint(p) * weight;
                        total += weight;
                    }
                }
                // Dividing by the total normalizes the weights. Example: weights 0.5 and 0.5 on
                // joints that move p to (1,0,0) and (3,0,0) give (2,0,0); weights 1 and 1 give a
                // sum of (4,0,0) and a total of 2, so again (2,0,0).
                if (total != 0) world = sum * (1.0 / total);
            }
            include(intoSpace.transformPoint(world));
        }
    }
    // `box` is left untouched when no vertex was included.
    if (result) box = *result;
    return result.has_value();
}

}  // namespace orvalis::scenegraph
