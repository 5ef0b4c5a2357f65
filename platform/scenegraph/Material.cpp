/*
 * Turns a texture slot's offset, rotation and scale into the column-major 3x3 matrix that maps (u,
 * v, 1), with the offset in the third column.
 */
#include "platform/scenegraph/Material.h"

#include <cmath>

namespace orvalis::scenegraph {

std::array<float, 9> TextureTransform::matrix() const {
    const double c = std::cos(rotation), s = std::sin(rotation);
    return {static_cast<float>(c * scale.x), static_cast<float>(-s * scale.x), 0.0f,
            static_cast<float>(s * scale.y), static_cast<float>(c * scale.y), 0.0f,
            static_cast<float>(offset.x),    static_cast<float>(offset.y),    1.0f};
}

}  // namespace orvalis::scenegraph
