#pragma once
// Turns a glTF mesh into a scene-graph geometry (internal to the scene converter): one
// element per primitive, whatever its mode, with its vertex attributes read as floats,
// its indices and its material; and the primitives' morph targets. One thread at a time.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/gltf/Asset.h"
#include "platform/gltf/internal/MaterialConverter.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Morpher.h"

namespace orvalis::gltf {

struct ConvertedMesh {
    std::shared_ptr<scenegraph::Geometry> geometry;
    // targets[element][target], every element with targetCount entries (empty displacements
    // where a primitive has fewer targets); empty when the mesh has no morph targets.
    std::vector<std::vector<scenegraph::MorphTarget>> targets;
    std::size_t targetCount = 0;
};

// Fails when an accessor of the mesh cannot be read. Attributes whose accessor type does
// not fit their meaning (a VEC2 POSITION) are left out.
[[nodiscard]] Result<ConvertedMesh> convertMesh(const Asset& asset, std::size_t mesh, MaterialConverter& materials);

}  // namespace orvalis::gltf
