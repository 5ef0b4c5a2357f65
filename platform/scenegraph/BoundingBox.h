#pragma once
// An axis-aligned box given by its minimum and maximum corner. Plain value; thread-safe.

#include <optional>

#include "platform/scenegraph/Mat4.h"
#include "platform/scenegraph/Vector.h"

namespace orvalis::scenegraph {

struct BoundingBox {
    Vec3 min;
    Vec3 max;

    // The eight corners: bit 0 of the index picks x's maximum, bit 1 y's, bit 2 z's.
    Vec3 corner(int index) const {
        return {(index & 1) ? max.x : min.x, (index & 2) ? max.y : min.y, (index & 4) ? max.z : min.z};
    }
    // Grows the box to include `p`.
    void include(const Vec3& p);
    // The box around this box's eight corners after `transform`.
    BoundingBox transformed(const Mat4& transform) const;

    friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// Grows `total` to cover `part`; an empty total becomes `part`.
inline void unite(std::optional<BoundingBox>& total, const BoundingBox& part) {
    if (!total) {
        total = part;
        return;
    }
    total->include(part.min);
    total->include(part.max);
}

}  // namespace orvalis::scenegraph
