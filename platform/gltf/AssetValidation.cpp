// Checks that hold the asset together once its bytes are in place: every accessor reads
// only bytes that exist, primitives index only vertices that exist, skins and animations
// have the data they name, and the nodes form a forest (no cycles, one parent each).

#include <deque>

#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/internal/LoaderSteps.h"

namespace orvalis::gltf::detail {
namespace {

// Every failure of these checks is a kInvalidData error, because the bytes contradict a document
// that otherwise parsed.
Error bad(const std::string& message) { return loaderError(kInvalidData, message); }

// The first attribute's count sets the vertex count. Every other attribute, every morph target
// attribute and every index is held to it. A primitive with no attributes has a vertex count of 0,
// so any morph target attribute with elements fails, and so does any index.
Status validatePrimitive(const Asset& asset, const Primitive& p, const std::string& where) {
    std::optional<std::size_t> vertexCount;
    for (const Attribute& attribute : p.attributes) {
        const std::size_t count = asset.accessors[attribute.accessor].count;
        if (!vertexCount) vertexCount = count;
        else if (count != *vertexCount)
            return fail(bad(where + ": attribute " + attribute.name + " has " + std::to_string(count) +
                            " elements but " + p.attributes.front().name + " has " + std::to_string(*vertexCount)));
    }
    for (std::size_t t = 0; t < p.targets.size(); ++t)
        for (const Attribute& attribute : p.targets[t])
            if (asset.accessors[attribute.accessor].count != vertexCount.value_or(0))
                return fail(bad(where + ": morph target " + std::to_string(t) + " attribute " + attribute.name +
                                " does not have one element per vertex"));
    // Skipped when there are no indices or the index accessor is empty. The full list is read only
    // when the largest index lies past the vertices. Example: 3 vertices and indices 0, 1, 5 give
    // a largest of 5, so the list is read and index 5 is named.
    if (p.indices && asset.accessors[*p.indices].count > 0) {
        // The largest index, read in place, decides; the converter may index freely then.
        auto largest = maxIndex(asset, *p.indices);
        if (!largest) return fail(bad(where + ": " + largest.error().message));
        const std::size_t limit = vertexCount.value_or(0);
        if (*largest >= limit) {
            // Name the first offender, as a reader of the document would look for it.
            auto indices = readIndices(asset, *p.indices);
            if (!indices) return fail(bad(where + ": " + indices.error().message));
            for (std::uint32_t index : *indices)
                if (index >= limit)
                    return fail(bad(where + ": index " + std::to_string(index) + " is out of range of " +
                                    std::to_string(limit) + " vertices"));
        }
    }
    return {};
}

Status validateNodeGraph(const Asset& asset) {
    const std::size_t n = asset.nodes.size();
    // First pass: record each node's parent. A node listed twice, even twice by the same parent,
    // fails as a child of more than one node.
    std::vector<std::optional<std::size_t>> parent(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t child : asset.nodes[i].children) {
            if (child == i) return fail(bad("node " + std::to_string(i) + " is its own child"));
            if (parent[child])
                return fail(bad("node " + std::to_string(child) + " is a child of more than one node"));
            parent[child] = i;
        }
    }
    // With one parent at most, a node that no root reaches sits on (or under) a cycle.
    std::vector<bool> reached(n, false);
    // Second pass: a breadth-first walk from every node without a parent. Example: nodes 0 and 1
    // that name each other both have parents, so nothing is queued and node 0 is reported.
    std::deque<std::size_t> queue;
    for (std::size_t i = 0; i < n; ++i)
        if (!parent[i]) queue.push_back(i), reached[i] = true;
    while (!queue.empty()) {
        const std::size_t i = queue.front();
        queue.pop_front();
        for (std::size_t child : asset.nodes[i].children)
            if (!reached[child]) reached[child] = true, queue.push_back(child);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!reached[i]) return fail(bad("node " + std::to_string(i) + " is part of a cycle of nodes"));
    return {};
}

}  // namespace

// Runs the checks in a fixed order and returns the first failure: accessors, then primitives,
// skins, animation samplers, instancing and finally the node graph. The unnamed size argument is
// not used.
Status validateAsset(const Asset& asset, std::size_t) {
    for (std::size_t i = 0; i < asset.accessors.size(); ++i)
        if (auto status = validateAccessor(asset, i); !status) return status;

    for (std::size_t m = 0; m < asset.meshes.size(); ++m)
        for (std::size_t p = 0; p < asset.meshes[m].primitives.size(); ++p)
            if (auto status = validatePrimitive(asset, asset.meshes[m].primitives[p],
                                                "mesh " + std::to_string(m) + " primitive " + std::to_string(p));
                !status)
                return status;

    for (std::size_t s = 0; s < asset.skins.size(); ++s) {
        const Skin& skin = asset.skins[s];
        // Skins without inverse bind matrices are skipped. More matrices than joints pass; 2
        // matrices for 3 joints fail.
        if (!skin.inverseBindMatrices) continue;
        const Accessor& a = asset.accessors[*skin.inverseBindMatrices];
        if (a.type != AccessorType::Mat4 || a.componentType != ComponentType::Float ||
            a.count < skin.joints.size())
            return fail(bad("skin " + std::to_string(s) + ": the inverse bind matrices are not one float MAT4 per joint"));
    }

    for (std::size_t i = 0; i < asset.animations.size(); ++i) {
        const Animation& animation = asset.animations[i];
        for (std::size_t s = 0; s < animation.samplers.size(); ++s) {
            const AnimationSampler& sampler = animation.samplers[s];
            const Accessor& input = asset.accessors[sampler.input];
            const Accessor& output = asset.accessors[sampler.output];
            const std::string where = "animation " + std::to_string(i) + " sampler " + std::to_string(s);
            if (input.type != AccessorType::Scalar || input.componentType != ComponentType::Float)
                return fail(bad(where + ": the key times are not float scalars"));
            // A cubic spline key takes three output values, so 10 key times need at least 30
            // outputs, while linear and step need at least 10. Larger outputs pass.
            const std::size_t perKey = sampler.interpolation == Interpolation::CubicSpline ? 3 : 1;
            if (output.count < input.count * perKey)
                return fail(bad(where + ": the output has fewer values than the key times need"));
        }
    }

    for (std::size_t i = 0; i < asset.nodes.size(); ++i) {
        const Node& node = asset.nodes[i];
        // Every instancing attribute must match the first one's count. A node without instancing
        // never enters the loop, so front() is never reached on an empty list.
        for (const Attribute& attribute : node.instancing)
            if (asset.accessors[attribute.accessor].count != asset.accessors[node.instancing.front().accessor].count)
                return fail(bad("node " + std::to_string(i) + ": the instancing attributes differ in count"));
    }
    return validateNodeGraph(asset);
}

// Names follow the object's position, not the number of unnamed objects: an unnamed mesh at index
// 2 becomes "mesh_2" even when meshes 0 and 1 have names. These fourteen kinds are the ones whose
// name storage countLists charges in advance.
void nameUnnamedObjects(Asset& asset) {
    auto name = [](auto& list, const char* kind) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].name.empty()) continue;
            list[i].name = std::string(kind) + "_" + std::to_string(i);
            list[i].isNameGenerated = true;
        }
    };
    name(asset.buffers, "buffer");
    name(asset.bufferViews, "bufferView");
    name(asset.accessors, "accessor");
    name(asset.meshes, "mesh");
    name(asset.materials, "material");
    name(asset.textures, "texture");
    name(asset.images, "image");
    name(asset.samplers, "sampler");
    name(asset.cameras, "camera");
    name(asset.lights, "light");
    name(asset.skins, "skin");
    name(asset.nodes, "node");
    name(asset.scenes, "scene");
    name(asset.animations, "animation");
}

}  // namespace orvalis::gltf::detail
