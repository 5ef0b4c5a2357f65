/*
 * Maps the accessor enums to the per-component byte size and per-element component count used to
 * size accessor ranges, and to the type names written in the document.
 */
#include "platform/gltf/Asset.h"

namespace orvalis::gltf {

// Bytes per component. An element's size is componentSize × componentCount; for example, VEC3 of
// UNSIGNED_SHORT is 3 × 2 = 6 bytes.
std::size_t componentSize(ComponentType type) {
    switch (type) {
        case ComponentType::Byte:
        case ComponentType::UnsignedByte: return 1;
        case ComponentType::Short:
        case ComponentType::UnsignedShort: return 2;
        case ComponentType::UnsignedInt:
        case ComponentType::Float: return 4;
    }
    // Reached only for a value outside the enumerators, such as an unchecked integer cast.
    return 0;
}

// Components per element; matrices count every cell, so MAT3 is 3 × 3 = 9.
std::size_t componentCount(AccessorType type) {
    switch (type) {
        case AccessorType::Scalar: return 1;
        case AccessorType::Vec2: return 2;
        case AccessorType::Vec3: return 3;
        case AccessorType::Vec4: return 4;
        case AccessorType::Mat2: return 4;
        case AccessorType::Mat3: return 9;
        case AccessorType::Mat4: return 16;
    }
    return 0;
}

const char* accessorTypeName(AccessorType type) {
    switch (type) {
        case AccessorType::Scalar: return "SCALAR";
        case AccessorType::Vec2: return "VEC2";
        case AccessorType::Vec3: return "VEC3";
        case AccessorType::Vec4: return "VEC4";
        case AccessorType::Mat2: return "MAT2";
        case AccessorType::Mat3: return "MAT3";
        case AccessorType::Mat4: return "MAT4";
    }
    return "";
}

}  // namespace orvalis::gltf
