/*
 * Checks glTF accessors against the asset's buffers and decodes them into floats or unsigned
 * indices. Each reader that decodes accessor data validates first, through validateAccessor, and
 * then dereferences bufferViewBytes results without checking them again. Dense data is read first,
 * and sparse values then overwrite the elements their indices name. Matrix elements with 1- and
 * 2-byte components pad each column to 4 bytes, and elementSize, validation and readElements all
 * use that same layout.
 */
#include "platform/gltf/AccessorReader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gltf/internal/LoaderSteps.h"

namespace orvalis::gltf {
namespace {

using detail::loaderError;

std::string accessorName(std::size_t index) { return "accessor " + std::to_string(index); }
std::string viewName(std::size_t index) { return "buffer view " + std::to_string(index); }

// Compares the length against the bytes left after the offset, so offset + length cannot overflow.
// For example, offset 8, length 4 and size 10 fail because 4 > 2.
bool fits(std::size_t offset, std::size_t length, std::size_t size) {
    return offset <= size && length <= size - offset;
}

// Bytes of one column of a matrix element: columns start on 4-byte boundaries.
std::size_t columnBytes(std::size_t rows, std::size_t component) { return (rows * component + 3) / 4 * 4; }

// Bytes of one element, with the column padding of MAT2/MAT3 of 1- and 2-byte components.
std::size_t elementSize(const Accessor& a) {
    const std::size_t c = componentSize(a.componentType);
    switch (a.type) {
        // MAT2 of bytes: columnBytes(2, 1) = 4, so an element is 8 bytes rather than 4. MAT3 of
        // shorts: 3 × 8 = 24 rather than 18. Float columns are never padded.
        case AccessorType::Mat2: return 2 * columnBytes(2, c);
        case AccessorType::Mat3: return 3 * columnBytes(3, c);
        case AccessorType::Mat4: return 4 * columnBytes(4, c);
        default: return componentCount(a.type) * c;
    }
}

// Matrices are square, so rows × rows is the component count. For a vector, the whole element is a
// single column.
std::size_t rowsOf(AccessorType type) {
    switch (type) {
        case AccessorType::Mat2: return 2;
        case AccessorType::Mat3: return 3;
        case AccessorType::Mat4: return 4;
        default: return componentCount(type);
    }
}

// An accessor without a buffer view is zeros; its size must be something the input's bytes
// can justify, so a lying count cannot make readers allocate without bound.
constexpr std::size_t kZeroAccessorAllowance = 16u << 20;

// Buffers without data count for nothing.
std::size_t totalBufferBytes(const Asset& asset) {
    std::size_t total = 0;
    for (const Buffer& b : asset.buffers)
        if (b.data) total += b.data->size();
    return total;
}

template <class T>
T load(const std::uint8_t* p) {
    // memcpy allows unaligned reads; values are taken in the host's byte order.
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

float toFloat(const std::uint8_t* p, ComponentType type, bool normalized) {
    switch (type) {
        case ComponentType::Byte: {
            const float v = load<std::int8_t>(p);
            // −128 / 127 is below −1, so it is clamped to −1.
            return normalized ? std::max(v / 127.f, -1.f) : v;
        }
        case ComponentType::UnsignedByte: {
            const float v = load<std::uint8_t>(p);
            return normalized ? v / 255.f : v;
        }
        case ComponentType::Short: {
            const float v = load<std::int16_t>(p);
            return normalized ? std::max(v / 32767.f, -1.f) : v;
        }
        case ComponentType::UnsignedShort: {
            const float v = load<std::uint16_t>(p);
            return normalized ? v / 65535.f : v;
        }
        case ComponentType::UnsignedInt: {
            const auto v = load<std::uint32_t>(p);
            // Divides in double before narrowing, for precision.
            return normalized ? static_cast<float>(v / 4294967295.0) : static_cast<float>(v);
        }
        case ComponentType::Float: return load<float>(p);
    }
    // Reached only for a component type that none of the cases name.
    return 0.f;
}

std::uint32_t toIndex(const std::uint8_t* p, ComponentType type) {
    switch (type) {
        case ComponentType::UnsignedByte: return load<std::uint8_t>(p);
        case ComponentType::UnsignedShort: return load<std::uint16_t>(p);
        // The default covers UnsignedInt and any other type, read as 4 bytes.
        default: return load<std::uint32_t>(p);
    }
}

// Reads `count` elements at `base` with `stride` into out[element × components + ...].
void readElements(const Accessor& a, const std::uint8_t* base, std::size_t stride, std::size_t count,
                  float* out, const std::uint32_t* targets) {
    const std::size_t components = componentCount(a.type);
    const std::size_t rows = rowsOf(a.type);
    const std::size_t c = componentSize(a.componentType);
    const std::size_t column = (a.type == AccessorType::Mat2 || a.type == AccessorType::Mat3 ||
                                a.type == AccessorType::Mat4)
                                   ? columnBytes(rows, c)
                                   : rows * c;
    // Fast path for floats with unpadded columns and no sparse targets: each element's components
    // × 4 bytes are copied, still honouring the stride.
    if (a.componentType == ComponentType::Float && column == rows * c && !targets) {
        for (std::size_t e = 0; e < count; ++e) std::memcpy(out + e * components, base + e * stride, components * 4);
        return;
    }
    for (std::size_t e = 0; e < count; ++e) {
        const std::uint8_t* element = base + e * stride;
        // With targets, the j-th sparse value goes to element targets[j]; otherwise elements fill
        // in order.
        float* dst = out + (targets ? targets[e] : e) * components;
        for (std::size_t k = 0; k < components; ++k) {
            // Components are column-major: for MAT3, k = 5 gives column 1, row 2.
            const std::size_t col = k / rows, row = k % rows;
            dst[k] = toFloat(element + col * column + row * c, a.componentType, a.normalized);
        }
    }
}

// Reads only after validateAccessor has checked that the index range fits its buffer view.
Result<std::vector<std::uint32_t>> readSparseIndices(const Asset& asset, const Accessor& a) {
    const Sparse& s = *a.sparse;
    auto bytes = bufferViewBytes(asset, s.indices.bufferView);
    if (!bytes) return fail(bytes.error());
    std::vector<std::uint32_t> indices(s.count);
    const std::size_t size = componentSize(s.indices.componentType);
    const std::uint8_t* base = bytes->data() + s.indices.byteOffset;
    for (std::size_t j = 0; j < s.count; ++j) indices[j] = toIndex(base + j * size, s.indices.componentType);
    return indices;
}

}  // namespace

Result<std::span<const std::uint8_t>> bufferViewBytes(const Asset& asset, std::size_t view) {
    if (view >= asset.bufferViews.size())
        return fail(loaderError(kInvalidData, viewName(view) + " does not exist"));
    const BufferView& v = asset.bufferViews[view];
    if (v.buffer >= asset.buffers.size())
        return fail(loaderError(kInvalidData, viewName(view) + " refers to buffer " + std::to_string(v.buffer) +
                                                  ", which does not exist"));
    const Buffer& b = asset.buffers[v.buffer];
    if (!b.data)
        return fail(loaderError(kInvalidData, viewName(view) + " refers to buffer " + std::to_string(v.buffer) +
                                                  ", which holds no data"));
    if (!fits(v.byteOffset, v.byteLength, b.data->size()))
        return fail(loaderError(kInvalidData, viewName(view) + " reaches past the end of buffer " +
                                                  std::to_string(v.buffer)));
    // Offset and length were checked by fits above.
    return b.data->bytes().subspan(v.byteOffset, v.byteLength);
}

Result<std::span<const std::uint8_t>> imageBytes(const Asset& asset, std::size_t image) {
    if (image >= asset.images.size())
        return fail(loaderError(kInvalidData, "image " + std::to_string(image) + " does not exist"));
    const Image& i = asset.images[image];
    // Embedded data takes precedence over a buffer view.
    if (i.data) return i.data->bytes();
    if (i.bufferView) return bufferViewBytes(asset, *i.bufferView);
    return fail(loaderError(kInvalidData, "image " + std::to_string(image) + " has no data"));
}

Status validateAccessor(const Asset& asset, std::size_t accessor) {
    if (accessor >= asset.accessors.size())
        return fail(loaderError(kInvalidData, accessorName(accessor) + " does not exist"));
    const Accessor& a = asset.accessors[accessor];
    const std::string name = accessorName(accessor);
    const std::size_t element = elementSize(a);

    if (a.bufferView) {
        auto bytes = bufferViewBytes(asset, *a.bufferView);
        if (!bytes) return fail(bytes.error());
        const BufferView& v = asset.bufferViews[*a.bufferView];
        // Without a stride, elements are packed tightly.
        const std::size_t stride = v.byteStride.value_or(element);
        if (stride < element)
            return fail(loaderError(kInvalidData, name + ": the byte stride of " + viewName(*a.bufferView) +
                                                      " is smaller than one element"));
        // A count of 0 needs no bytes.
        if (a.count > 0) {
            std::size_t span = 0;
            // The last element starts at stride × (count − 1) and needs `element` bytes. For
            // example, stride 16, element 12 and count 3 need 44 bytes. Overflow in either step is
            // rejected.
            if (__builtin_mul_overflow(stride, a.count - 1, &span) || __builtin_add_overflow(span, element, &span) ||
                !fits(a.byteOffset, span, bytes->size()))
                return fail(loaderError(kInvalidData, name + " reads past the end of " + viewName(*a.bufferView)));
        }
    } else {
        std::size_t size = 0;
        // A zero-filled accessor may occupy up to 16 MiB plus 16 times the total buffer bytes. For
        // example, 1 MiB of buffers allows 32 MiB.
        if (__builtin_mul_overflow(a.count, element, &size) ||
            size > kZeroAccessorAllowance + 16 * totalBufferBytes(asset))
            return fail(loaderError(kInvalidData, name + " has no buffer view and a count of " +
                                                      std::to_string(a.count) + " that no data supports"));
    }

    if (a.sparse) {
        const Sparse& s = *a.sparse;
        if (s.count > a.count)
            return fail(loaderError(kInvalidData, name + ": the sparse count exceeds the accessor's count"));
        auto indexBytes = bufferViewBytes(asset, s.indices.bufferView);
        if (!indexBytes) return fail(indexBytes.error());
        if (!fits(s.indices.byteOffset, s.count * componentSize(s.indices.componentType), indexBytes->size()))
            return fail(loaderError(kInvalidData, name + ": the sparse indices read past the end of " +
                                                      viewName(s.indices.bufferView)));
        auto valueBytes = bufferViewBytes(asset, s.values.bufferView);
        if (!valueBytes) return fail(valueBytes.error());
        if (!fits(s.values.byteOffset, s.count * element, valueBytes->size()))
            return fail(loaderError(kInvalidData, name + ": the sparse values read past the end of " +
                                                      viewName(s.values.bufferView)));
        auto indices = readSparseIndices(asset, a);
        if (!indices) return fail(indices.error());
        // Every index below the count keeps the readers' writes to out[index] in range.
        for (std::uint32_t index : *indices)
            if (index >= a.count)
                return fail(loaderError(kInvalidData, name + ": sparse index " + std::to_string(index) +
                                                          " is out of range"));
    }
    return {};
}

Result<std::vector<float>> readFloats(const Asset& asset, std::size_t accessor) {
    if (auto status = validateAccessor(asset, accessor); !status) return fail(status.error());
    const Accessor& a = asset.accessors[accessor];
    // Zero-filled, so an accessor without a buffer view reads as zeros.
    std::vector<float> out(a.count * componentCount(a.type), 0.f);
    if (a.bufferView) {
        // Dereferenced without a check because validateAccessor already succeeded.
        const auto bytes = *bufferViewBytes(asset, *a.bufferView);
        const std::size_t stride = asset.bufferViews[*a.bufferView].byteStride.value_or(elementSize(a));
        readElements(a, bytes.data() + a.byteOffset, stride, a.count, out.data(), nullptr);
    }
    if (a.sparse) {
        auto indices = readSparseIndices(asset, a);
        if (!indices) return fail(indices.error());
        const auto values = *bufferViewBytes(asset, a.sparse->values.bufferView);
        // Sparse values are tightly packed, so the element size serves as the stride.
        readElements(a, values.data() + a.sparse->values.byteOffset, elementSize(a), a.sparse->count, out.data(),
                     indices->data());
    }
    return out;
}

namespace {

Status checkIndexAccessor(const Asset& asset, std::size_t accessor) {
    if (auto status = validateAccessor(asset, accessor); !status) return status;
    const Accessor& a = asset.accessors[accessor];
    if (a.type != AccessorType::Scalar ||
        (a.componentType != ComponentType::UnsignedByte && a.componentType != ComponentType::UnsignedShort &&
         a.componentType != ComponentType::UnsignedInt))
        return fail(loaderError(kInvalidData, accessorName(accessor) + " is not a scalar of unsigned integers"));
    return {};
}

template <class T>
std::uint32_t maxOf(const std::uint8_t* base, std::size_t count, std::size_t stride) {
    // Starting at 0 means a count of 0 gives 0.
    T best = 0;
    if (stride == sizeof(T)) {
        for (std::size_t i = 0; i < count; ++i) best = std::max(best, load<T>(base + i * sizeof(T)));
    } else {
        for (std::size_t i = 0; i < count; ++i) best = std::max(best, load<T>(base + i * stride));
    }
    return best;
}

}  // namespace

Result<std::uint32_t> maxIndex(const Asset& asset, std::size_t accessor) {
    if (auto status = checkIndexAccessor(asset, accessor); !status) return fail(status.error());
    const Accessor& a = asset.accessors[accessor];
    std::uint32_t best = 0;
    auto scan = [&](const std::uint8_t* base, std::size_t count, std::size_t stride) {
        switch (a.componentType) {
            case ComponentType::UnsignedByte: return maxOf<std::uint8_t>(base, count, stride);
            case ComponentType::UnsignedShort: return maxOf<std::uint16_t>(base, count, stride);
            default: return maxOf<std::uint32_t>(base, count, stride);
        }
    };
    const std::size_t size = componentSize(a.componentType);
    if (a.bufferView) {
        const auto bytes = *bufferViewBytes(asset, *a.bufferView);
        // The stride defaults to one component, because index accessors are scalars.
        best = scan(bytes.data() + a.byteOffset, a.count, asset.bufferViews[*a.bufferView].byteStride.value_or(size));
    }
    if (a.sparse) {
        // Values the sparse part replaces still count: the result is an upper bound then.
        const auto values = *bufferViewBytes(asset, a.sparse->values.bufferView);
        best = std::max(best, scan(values.data() + a.sparse->values.byteOffset, a.sparse->count, size));
    }
    return best;
}

Result<std::vector<std::uint32_t>> readIndices(const Asset& asset, std::size_t accessor) {
    if (auto status = checkIndexAccessor(asset, accessor); !status) return fail(status.error());
    const Accessor& a = asset.accessors[accessor];
    std::vector<std::uint32_t> out(a.count, 0);
    const std::size_t size = componentSize(a.componentType);
    if (a.bufferView) {
        const auto bytes = *bufferViewBytes(asset, *a.bufferView);
        const std::size_t stride = asset.bufferViews[*a.bufferView].byteStride.value_or(size);
        const std::uint8_t* base = bytes.data() + a.byteOffset;
        // The memcpy path is taken only for packed 32-bit indices.
        if (stride == size && a.componentType == ComponentType::UnsignedInt) {
            if (a.count) std::memcpy(out.data(), base, a.count * 4);
        } else {
            for (std::size_t i = 0; i < a.count; ++i) out[i] = toIndex(base + i * stride, a.componentType);
        }
    }
    if (a.sparse) {
        auto indices = readSparseIndices(asset, a);
        if (!indices) return fail(indices.error());
        const auto values = *bufferViewBytes(asset, a.sparse->values.bufferView);
        const std::uint8_t* base = values.data() + a.sparse->values.byteOffset;
        // Indices were checked against the count during validation, so these writes stay in range.
        for (std::size_t j = 0; j < a.sparse->count; ++j) out[(*indices)[j]] = toIndex(base + j * size, a.componentType);
    }
    return out;
}

}  // namespace orvalis::gltf
