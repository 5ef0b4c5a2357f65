/*
 * Axis-aligned box helpers: `include` widens min and max per axis, and `transformed` maps all
 * eight corners and boxes them.
 */
#include "platform/scenegraph/BoundingBox.h"

#include <algorithm>

namespace orvalis::scenegraph {

void BoundingBox::include(const Vec3& p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

BoundingBox BoundingBox::transformed(const Mat4& transform) const {
    const Vec3 first = transform.transformPoint(corner(0));
    // Starting from the first mapped corner, not the old box, means the result covers only the
    // transformed points.
    BoundingBox box{first, first};
    for (int i = 1; i < 8; ++i) box.include(transform.transformPoint(corner(i)));
    return box;
}

}  // namespace orvalis::scenegraph
