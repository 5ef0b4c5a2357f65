/*
 * Computes a deformed copy of a geometry element's vertices on the CPU. It starts from the stored
 * positions, normals and tangents, adds weighted morph-target deltas, then applies linear-blend
 * skinning with the given joint matrices. When no joint matrices are given or the skin data is
 * malformed, the morphed shape comes back unskinned.
 */
#include "platform/render/internal/MeshDeformer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvalis::render {
namespace {

void addWeighted(std::vector<float>& values, int stride, const scenegraph::VertexSource& delta, float weight,
                 std::size_t vertexCount) {
    // Skips a delta that is not three-component or is too short, and skips a part the element
    // lacks (empty values). For tangents the stride is 4, so only xyz move and w is kept.
    if (delta.components != 3 || delta.count() < vertexCount || values.empty()) return;
    for (std::size_t v = 0; v < vertexCount; ++v)
        for (int c = 0; c < 3; ++c) values[v * stride + c] += weight * delta.data[v * 3 + c];
}

}  // namespace

DeformedVertices deformElement(const scenegraph::GeometryElement& element,
                               const std::vector<scenegraph::MorphTarget>& targets,
                               const std::vector<double>& weights,
                               const std::vector<scenegraph::Mat4>& jointMatrices) {
    const std::size_t n = element.vertexCount();
    DeformedVertices out;
    // Copies exactly n vertices, so positions must hold at least n*3 floats. Normals and tangents
    // are copied only when complete; otherwise they stay empty, and later steps treat them as
    // absent.
    out.positions.assign(element.positions.data.begin(), element.positions.data.begin() + n * 3);
    if (element.normals.components == 3 && element.normals.count() >= n)
        out.normals.assign(element.normals.data.begin(), element.normals.data.begin() + n * 3);
    if (element.tangents.components == 4 && element.tangents.count() >= n)
        out.tangents.assign(element.tangents.data.begin(), element.tangents.data.begin() + n * 4);

    // Targets and weights pair by index. Extra entries on either side are ignored, as are zero and
    // non-finite weights.
    for (std::size_t t = 0; t < targets.size() && t < weights.size(); ++t) {
        const float w = static_cast<float>(weights[t]);
        if (w == 0 || !std::isfinite(w)) continue;
        addWeighted(out.positions, 3, targets[t].positions, w, n);
        addWeighted(out.normals, 3, targets[t].normals, w, n);
        addWeighted(out.tangents, 4, targets[t].tangents, w, n);
    }

    if (jointMatrices.empty()) return out;
    std::vector<std::array<float, 16>> joints;
    joints.reserve(jointMatrices.size());
    for (const auto& matrix : jointMatrices) joints.push_back(matrix.toFloat());

    // Every paired joints/weights set must have four components and cover every vertex. One bad
    // set leaves the whole element unskinned.
    for (std::size_t set = 0; set < element.joints.size() && set < element.weights.size(); ++set) {
        if (element.joints[set].components != 4 || element.joints[set].count() < n ||
            element.weights[set].components != 4 || element.weights[set].count() < n)
            return out;  // malformed skin data: draw the unskinned shape
    }
    const std::size_t sets = std::min(element.joints.size(), element.weights.size());
    if (sets == 0) return out;

    for (std::size_t v = 0; v < n; ++v) {
        std::array<float, 16> m{};
        float total = 0;
        for (std::size_t set = 0; set < sets; ++set) {
            for (int k = 0; k < 4; ++k) {
                const float weight = element.weights[set].data[v * 4 + k];
                const float jointValue = element.joints[set].data[v * 4 + k];
                // Skips zero or non-finite weights, and joint indices that are negative, NaN or
                // past the last matrix. A valid index is truncated to an integer.
                if (!(weight != 0) || !std::isfinite(weight) || !(jointValue >= 0) ||
                    jointValue >= static_cast<float>(joints.size()))
                    continue;
                const auto& j = joints[static_cast<std::size_t>(jointValue)];
                for (int i = 0; i < 16; ++i) m[i] += weight * j[i];
                total += weight;
            }
        }
        // A vertex with no usable influence keeps its morphed position.
        if (total == 0) continue;
        // Exporters often leave the weights summing to a little more or less than 1, which
        // would scale the vertex (translation included) towards or away from the origin.
        if (total != 1) {
            // E.g. weights 0.6 and 0.5 sum to 1.1, so every blended entry is scaled by about
            // 0.909.
            const float inverse = 1.0f / total;
            for (float& value : m) value *= inverse;
        }
        float* p = &out.positions[v * 3];
        const float x = p[0], y = p[1], z = p[2];
        // The matrix is read column-major: entries 12 to 14 carry the translation.
        p[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        p[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        // Normals and tangents turn with the blended matrix's linear part; the shader
        // normalises them, and skins rarely scale unevenly.
        auto turn = [&m](float* d) {
            const float a = d[0], b = d[1], c = d[2];
            d[0] = m[0] * a + m[4] * b + m[8] * c;
            d[1] = m[1] * a + m[5] * b + m[9] * c;
            d[2] = m[2] * a + m[6] * b + m[10] * c;
        };
        if (!out.normals.empty()) turn(&out.normals[v * 3]);
        if (!out.tangents.empty()) turn(&out.tangents[v * 4]);
    }
    return out;
}

}  // namespace orvalis::render
