/*
 * Decodes a Draco-compressed triangle mesh held in a glTF buffer view into an uncompressed
 * primitive that owns its buffers, views and accessors. decodePrimitive checks the byte range and
 * lets libdraco decode the mesh. It then copies each requested attribute into a new block with
 * copyAttribute and wraps that block with addBufferAndView and an accessor. Last, it flattens the
 * faces into a block of 32-bit indices. An attribute whose type, width or bytes do not fit is
 * dropped alone, while a bad range, a failed decode or a mesh without faces gives none. Each
 * buffer gets exactly one view over all of it, so buffer and view indices stay in step.
 */
#include "scene-loading/internal/KSDracoDecompressor.h"

#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>
#include <draco/mesh/mesh.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

namespace orvalis {
namespace {

using gltf::ComponentType;

// Maps Draco storage types onto glTF component types. A type that a glTF accessor cannot hold
// gives none, and decodePrimitive then leaves that attribute out.
std::optional<ComponentType> componentTypeOf(draco::DataType type) {
    switch (type) {
        case draco::DT_INT8: return ComponentType::Byte;
        case draco::DT_UINT8: return ComponentType::UnsignedByte;
        case draco::DT_INT16: return ComponentType::Short;
        case draco::DT_UINT16: return ComponentType::UnsignedShort;
        case draco::DT_UINT32: return ComponentType::UnsignedInt;
        case draco::DT_FLOAT32: return ComponentType::Float;
        default: return std::nullopt;  // 32-bit signed, 64-bit, double, bool, invalid
    }
}

// A glTF accessor here has one to four components. For example, a position with 3 components
// becomes Vec3, while 0 or 5 components give none.
std::optional<gltf::AccessorType> accessorTypeOf(int components) {
    switch (components) {
        case 1: return gltf::AccessorType::Scalar;
        case 2: return gltf::AccessorType::Vec2;
        case 3: return gltf::AccessorType::Vec3;
        case 4: return gltf::AccessorType::Vec4;
        default: return std::nullopt;
    }
}

// A buffer and a tightly packed view over the whole of `bytes`; returns the view's index.
std::size_t addBufferAndView(gltf::DecodedPrimitive& primitive, std::shared_ptr<const gltf::BufferData> bytes) {
    gltf::Buffer buffer;
    buffer.byteLength = bytes->size();
    buffer.data = std::move(bytes);
    primitive.buffers.push_back(std::move(buffer));
    gltf::BufferView view;
    view.buffer = primitive.buffers.size() - 1;
    view.byteOffset = 0;
    view.byteLength = primitive.buffers.back().byteLength;
    primitive.bufferViews.push_back(std::move(view));
    return primitive.bufferViews.size() - 1;
}

// Copies the values of `attribute` for every point, in point order, into a new block.
// None when the attribute's bytes do not cover what its layout claims.
std::shared_ptr<const gltf::BufferData> copyAttribute(const draco::Mesh& mesh, const draco::PointAttribute& attribute) {
    const std::uint64_t n = mesh.num_points();
    const std::uint64_t c = static_cast<std::uint64_t>(attribute.num_components());
    const std::int32_t width = draco::DataTypeLength(attribute.data_type());
    if (width <= 0) return nullptr;
    // The byte width of one point's value, for example 3 float components times 4 bytes gives 12.
    // The block size is that width times the number of points.
    const std::uint64_t value = c * static_cast<std::uint64_t>(width);
    const std::uint64_t size = n * value;
    const draco::DataBuffer* source = attribute.buffer();
    if (!source) return nullptr;
    const std::uint64_t available = source->data_size();
    const std::int64_t offset = attribute.byte_offset();
    const std::int64_t stride = attribute.byte_stride();
    // A negative offset or stride is refused here, before either is cast to unsigned for the range
    // checks below.
    if (offset < 0 || stride < 0) return nullptr;

    // malloc may return null for zero bytes, so at least one byte is requested. The block is
    // wrapped in data at once, before the checks below that return early.
    void* bytes = std::malloc(size ? size : 1);
    if (!bytes) return nullptr;
    auto data = gltf::BufferData::fromMalloc(bytes, size);
    auto* out = static_cast<std::uint8_t*>(bytes);
    // This is the fast path. When each point owns its own value and the values sit back to back,
    // the whole range is copied with one memcpy.
    if (attribute.is_mapping_identity() && static_cast<std::uint64_t>(stride) == value) {
        // The check is written as a subtraction so that offset plus size cannot overflow. For
        // example, with 100 bytes available, offset 40 and size 72, the test 72 > 60 gives none.
        if (static_cast<std::uint64_t>(offset) > available || size > available - static_cast<std::uint64_t>(offset))
            return nullptr;
        if (size) std::memcpy(out, source->data() + offset, size);
    } else {
        // Otherwise each point looks up its value index, and a value shared by several points is
        // copied once for each point that uses it. The value must lie entirely inside the source
        // data.
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto index = attribute.mapped_index(draco::PointIndex(static_cast<std::uint32_t>(i))).value();
            const std::uint64_t at = static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(stride) * index;
            // This uses the same subtraction form. For example, with offset 0, stride 12, index 9
            // and 116 bytes, at is 108, and 12 > 8 gives none.
            if (at > available || value > available - at) return nullptr;
            std::memcpy(out + i * value, source->data() + at, value);
        }
    }
    return data;
}

}  // namespace

std::unique_ptr<gltf::DecodedPrimitive> KSDracoDecompressor::decodePrimitive(const gltf::BufferView* view,
                                                                             const gltf::Buffer* buffer,
                                                                             const gltf::DracoAttributeMap& attributes) {
    // A missing view or buffer, or empty data, gives none before libdraco is called.
    if (!view || !buffer || !buffer->data || buffer->data->empty()) return nullptr;
    const std::uint64_t offset = view->byteOffset;
    const std::uint64_t length = view->byteLength;
    const std::uint64_t available = buffer->data->size();
    // The view's range must lie inside the buffer's data. The subtraction keeps offset plus length
    // from overflowing.
    if (offset > available || length > available - offset) return nullptr;

    draco::DecoderBuffer input;  // reads the bytes in place
    input.Init(reinterpret_cast<const char*>(buffer->data->data() + offset), length);
    auto type = draco::Decoder::GetEncodedGeometryType(&input);
    // Only a triangular mesh is accepted, because the primitive is built from faces. A point cloud
    // or an unreadable header gives none.
    if (!type.ok() || type.value() != draco::TRIANGULAR_MESH) return nullptr;

    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&input);
    if (!decoded.ok() || !decoded.value()) return nullptr;
    const std::unique_ptr<draco::Mesh> mesh = std::move(decoded).value();

    auto primitive = std::make_unique<gltf::DecodedPrimitive>();
    primitive->attributes.reserve(attributes.size());
    for (const auto& [name, id] : attributes) {
        // The map carries Draco unique ids rather than attribute positions. An id the mesh does
        // not have skips that attribute only.
        const draco::PointAttribute* attribute = mesh->GetAttributeByUniqueId(static_cast<std::uint32_t>(id));
        if (!attribute) continue;
        auto bytes = copyAttribute(*mesh, *attribute);
        if (!bytes || bytes->empty()) continue;
        const auto componentType = componentTypeOf(attribute->data_type());
        const auto accessorType = accessorTypeOf(attribute->num_components());
        // An attribute whose type or component count glTF cannot express is dropped, and the other
        // attributes are kept.
        if (!componentType || !accessorType) continue;

        const std::size_t viewIndex = addBufferAndView(*primitive, std::move(bytes));
        gltf::Accessor accessor;
        accessor.bufferView = viewIndex;
        accessor.byteOffset = 0;
        accessor.componentType = *componentType;
        accessor.type = *accessorType;
        // The count is the number of points, which matches copyAttribute's one value per point in
        // point order.
        accessor.count = mesh->num_points();
        accessor.normalized = attribute->normalized();
        primitive->accessors.push_back(std::move(accessor));
        // Attribute entries refer to accessor indices, not view indices.
        primitive->attributes.push_back({name, primitive->accessors.size() - 1});
    }

    // A face has three corners. A mesh with no faces gives none, even if attributes were already
    // collected.
    const std::uint64_t k = 3ull * mesh->num_faces();
    if (k == 0) return nullptr;
    // calloc zero-fills the block and fails rather than wraps when k times 4 bytes cannot be
    // allocated.
    auto* indices = static_cast<std::uint32_t*>(std::calloc(k, sizeof(std::uint32_t)));
    if (!indices) return nullptr;
    auto indexData = gltf::BufferData::fromMalloc(indices, k * sizeof(std::uint32_t));
    for (draco::FaceIndex f(0); f < mesh->num_faces(); ++f) {
        const draco::Mesh::Face& face = mesh->face(f);
        // Face corners are Draco point indices, the same numbering as the copied attribute rows,
        // so the indices address the attribute accessors directly.
        for (int corner = 0; corner < 3; ++corner) indices[3 * f.value() + corner] = face[corner].value();
    }
    const std::size_t viewIndex = addBufferAndView(*primitive, std::move(indexData));
    gltf::Accessor accessor;
    accessor.bufferView = viewIndex;
    accessor.componentType = ComponentType::UnsignedInt;
    accessor.type = gltf::AccessorType::Scalar;
    accessor.count = k;
    primitive->accessors.push_back(std::move(accessor));
    // The index accessor is pushed after every attribute accessor, so it always has the last
    // index.
    primitive->indices = primitive->accessors.size() - 1;
    primitive->mode = gltf::PrimitiveMode::Triangles;
    return primitive;
}

}  // namespace orvalis
