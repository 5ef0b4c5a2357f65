#pragma once
// Typed reads of accessors: components converted to float (normalized integers mapped to
// [0, 1] or [-1, 1], others converted as numbers) or indices to 32-bit integers, with the
// view's byte stride honoured and sparse substitution applied. Every range is checked
// against the bytes that exist; a failure names the object. Thread-safe on a const asset.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/gltf/Asset.h"

namespace orvalis::gltf {

// The bytes of buffer view `view`; an error when its range lies outside its buffer.
[[nodiscard]] Result<std::span<const std::uint8_t>> bufferViewBytes(const Asset& asset, std::size_t view);
// The encoded bytes of image `image`: its own data or its buffer view's bytes.
[[nodiscard]] Result<std::span<const std::uint8_t>> imageBytes(const Asset& asset, std::size_t image);

// count × componentCount(type) floats, element after element.
[[nodiscard]] Result<std::vector<float>> readFloats(const Asset& asset, std::size_t accessor);
// The scalar integer accessor (UNSIGNED_BYTE/SHORT/INT) as 32-bit indices.
[[nodiscard]] Result<std::vector<std::uint32_t>> readIndices(const Asset& asset, std::size_t accessor);

// The largest value of the scalar integer accessor (0 when it is empty), read in place
// without a copy; sparse values included.
[[nodiscard]] Result<std::uint32_t> maxIndex(const Asset& asset, std::size_t accessor);

// Checks that every byte that the accessor (and its sparse part) reads exists and that the
// sparse indices are in range. The loader runs this on every accessor.
[[nodiscard]] Status validateAccessor(const Asset& asset, std::size_t accessor);

}  // namespace orvalis::gltf
