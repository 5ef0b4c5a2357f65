/*
 * Supplies the thumbnail view's direction from the centre towards the camera as a unit vector,
 * normalized once inside a function-local static and returned by reference.
 */
#include "scene-core/PreviewThumbnailCameraPreset.h"

#include <cmath>

namespace orvalis::PreviewThumbnailCameraPreset {

const scenegraph::Float3& viewDirection() {
    static const scenegraph::Float3 direction = [] {
        const float x = -0.5f, y = 0.70710677f, z = 0.5f;
        const float length = std::sqrt(x * x + y * y + z * z);
        return scenegraph::Float3{x / length, y / length, z / length};
    }();
    return direction;
}

}  // namespace orvalis::PreviewThumbnailCameraPreset
