/*
 * Caches GPU meshes for drawn elements. Static elements share one mesh per geometry and element
 * index. Skinned or morphed elements get one mesh per node and element, and its vertex data is
 * rebuilt through deformElement only when the morpher, morph weights or joint matrices differ from
 * the last upload. meshFor checks the draw, finds or makes the cache entry, and returns nullptr
 * when nothing can be drawn. clear drops every cached mesh and texture.
 */
#include "platform/render/internal/SceneResources.h"

#include "platform/render/internal/MeshDeformer.h"

namespace orvalis::render {

GpuMesh* SceneResources::meshFor(const FrameDraw& draw) {
    // Returns nullptr when the node or geometry is missing or the element index is out of range.
    if (!draw.node || !draw.geometry || draw.element >= draw.geometry->elements.size()) return nullptr;
    const auto& geometry = draw.node->geometry();
    // The draw's geometry must still be the node's current one, so a stale pointer yields nullptr
    // instead of an element of another geometry.
    if (geometry.get() != draw.geometry) return nullptr;
    const auto& element = geometry->elements[draw.element];

    if (!draw.skinned && !draw.morphed) {
        auto& entry = staticMeshes_[{draw.geometry, draw.element}];
        if (!entry.mesh) {
            // Holding the geometry in the entry keeps the key's address in use while the mesh is
            // cached.
            entry.geometry = geometry;
            entry.mesh = std::make_unique<GpuMesh>(element, false);
        }
        // A mesh that is not drawable stays cached and returns nullptr on later calls without
        // being rebuilt.
        return entry.mesh->drawable() ? entry.mesh.get() : nullptr;
    }

    auto& entry = deformedMeshes_[{draw.node, draw.element}];
    // A node freed and another made at its address, or a new geometry on the node, starts over.
    if (!entry.mesh || entry.node.lock().get() != draw.node || entry.geometry != geometry) {
        entry.node = draw.node->weak_from_this();
        entry.geometry = geometry;
        entry.mesh = std::make_unique<GpuMesh>(element, true);
    }
    if (!entry.mesh->drawable()) return nullptr;

    static const std::vector<scenegraph::MorphTarget> kNoTargets;
    static const std::vector<double> kNoWeights;
    static const std::vector<scenegraph::Mat4> kNoJoints;
    const auto& morpher = draw.node->morpher();
    // Morphing applies only when the node has a morpher with a target list for this element.
    const bool morphed = draw.morphed && morpher && draw.element < morpher->targets.size();
    const std::vector<double>& weights = morphed ? morpher->presentationWeights() : kNoWeights;
    const std::vector<scenegraph::Mat4>& joints = draw.skinned ? draw.jointMatrices : kNoJoints;
    const std::shared_ptr<const scenegraph::Morpher> morpherUsed = morphed ? morpher : nullptr;
    // Vectors compare by value, so unchanged weights and joints reuse the uploaded data without
    // deforming again.
    if (entry.deformed && entry.morpher == morpherUsed && entry.weights == weights && entry.joints == joints)
        return entry.mesh.get();
    const auto deformed =
        deformElement(element, morphed ? morpher->targets[draw.element] : kNoTargets, weights, joints);
    entry.mesh->updateDeformed(deformed.positions, deformed.normals, deformed.tangents);
    entry.deformed = true;
    entry.morpher = morpherUsed;
    entry.weights = weights;
    entry.joints = joints;
    return entry.mesh.get();
}

void SceneResources::clear() {
    staticMeshes_.clear();
    deformedMeshes_.clear();
    textures_.clear();
}

}  // namespace orvalis::render
