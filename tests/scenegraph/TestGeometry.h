#pragma once
// Geometry fixtures built in code.

#include <initializer_list>
#include <memory>

#include "platform/scenegraph/Geometry.h"

namespace orvalis::scenegraph {

// A point-list geometry with the given positions.
inline std::shared_ptr<Geometry> pointsGeometry(std::initializer_list<Vec3> points) {
    auto geometry = std::make_shared<Geometry>();
    GeometryElement element;
    element.mode = PrimitiveMode::Points;
    element.positions.components = 3;
    for (const Vec3& p : points) {
        element.positions.data.push_back(static_cast<float>(p.x));
        element.positions.data.push_back(static_cast<float>(p.y));
        element.positions.data.push_back(static_cast<float>(p.z));
    }
    geometry->elements.push_back(std::move(element));
    return geometry;
}

// The corners of the box from `min` to `max`.
inline std::shared_ptr<Geometry> boxGeometry(const Vec3& min, const Vec3& max) {
    return pointsGeometry({min, max, {min.x, max.y, min.z}, {max.x, min.y, max.z}});
}

}  // namespace orvalis::scenegraph
