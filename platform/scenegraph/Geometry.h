#pragma once
// Mesh data: one element per glTF primitive, each with its own vertex sources and
// indices, and the materials (element i uses materials[i % materials.size()]).
// Plain data; used on one thread at a time (the thread that owns its scene); a geometry
// may be shared by several nodes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scenegraph/BoundingBox.h"
#include "platform/scenegraph/Material.h"

namespace orvalis::scenegraph {

// The glTF primitive modes, with glTF's numbers.
enum class PrimitiveMode {
    Points = 0,
    Lines = 1,
    LineLoop = 2,
    LineStrip = 3,
    Triangles = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

// One vertex attribute: `components` floats per vertex, tightly packed.
struct VertexSource {
    int components = 0;
    std::vector<float> data;

    bool empty() const { return data.empty(); }
    std::size_t count() const { return components > 0 ? data.size() / components : 0; }
};

struct GeometryElement {
    PrimitiveMode mode = PrimitiveMode::Triangles;
    VertexSource positions;                // 3 components
    VertexSource normals;                  // 3 components, or empty
    VertexSource tangents;                 // 4 components (w = handedness), or empty
    std::vector<VertexSource> texcoords;   // TEXCOORD_n at index n, 2 components each
    std::vector<VertexSource> colors;      // COLOR_n, 4 components (RGB sources get alpha 1)
    std::vector<VertexSource> joints;      // JOINTS_n, 4 joint indices as floats
    std::vector<VertexSource> weights;     // WEIGHTS_n, 4 components
    // Indices into the vertex sources; empty for a non-indexed element.
    std::vector<std::uint32_t> indices;

    std::size_t vertexCount() const { return positions.count(); }
};

class Geometry {
public:
    std::string name;
    std::vector<GeometryElement> elements;
    std::vector<std::shared_ptr<Material>> materials;

    // The material of element `index`, or none when the geometry has no materials.
    std::shared_ptr<Material> materialForElement(std::size_t index) const;
    // The box of all elements' vertex positions as stored (before skinning and morphing).
    // False (and `box` untouched) when no element has a finite position.
    bool boundingBox(BoundingBox& box) const;
};

}  // namespace orvalis::scenegraph
