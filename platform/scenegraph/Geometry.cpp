/*
 * Works out which material a geometry element draws with, and the box around the stored vertex
 * positions of all elements. The box counts only finite points from position sources with at least
 * three components.
 */
#include "platform/scenegraph/Geometry.h"

namespace orvalis::scenegraph {

std::shared_ptr<Material> Geometry::materialForElement(std::size_t index) const {
    if (materials.empty()) return nullptr;
    // The list wraps around. With 2 materials, element 5 gets materials[1].
    return materials[index % materials.size()];
}

bool Geometry::boundingBox(BoundingBox& box) const {
    bool found = false;
    BoundingBox result;
    for (const GeometryElement& element : elements) {
        const VertexSource& positions = element.positions;
        if (positions.components < 3) continue;
        const std::size_t count = positions.count();
        for (std::size_t i = 0; i < count; ++i) {
            const float* p = positions.data.data() + i * positions.components;
            const Vec3 v{p[0], p[1], p[2]};
            if (!v.isFinite()) continue;
            // The first finite point seeds the box and later ones only widen it. NaN or infinite
            // points are skipped, so they cannot stretch it.
            if (!found) {
                result = {v, v};
                found = true;
            } else {
                result.include(v);
            }
        }
    }
    if (found) box = result;
    return found;
}

}  // namespace orvalis::scenegraph
