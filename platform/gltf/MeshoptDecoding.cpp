// EXT_meshopt_compression: each compressed view is decoded into a buffer of its own, and
// the view is pointed at it. meshoptimizer's decoders are safe on untrusted input (they
// return < 0) but may yield out-of-range indices: primitives are checked afterwards.

#include <meshoptimizer.h>

#include <cstdlib>

#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/internal/LoaderSteps.h"

namespace orvalis::gltf::detail {
namespace {

// meshopt's codecs compress at most about 64:1 (an all-zero vertex stream); a decoded size
// beyond this bound cannot come from the compressed bytes, so it is refused before any
// allocation.
constexpr std::size_t kMaxExpansion = 128;
// Fixed slack added to the bound for small streams. Example: 100 compressed bytes allow up to 100
// * 128 + 65536 = 78336 decoded bytes.
constexpr std::size_t kExpansionAllowance = 64 * 1024;

// Returns the compressed range inside its source buffer, failing if that buffer holds no data or
// the range runs past its end.
Result<std::span<const std::uint8_t>> compressedBytes(const Asset& asset, const MeshoptCompression& c,
                                                      const std::string& where) {
    const Buffer& source = asset.buffers[c.buffer];
    if (!source.data)
        return fail(loaderError(kInvalidData, where + ": its compressed data lies in buffer " +
                                                  std::to_string(c.buffer) + ", which holds no data"));
    // The offset is compared first, so the subtraction on the right cannot wrap.
    if (c.byteOffset > source.data->size() || c.byteLength > source.data->size() - c.byteOffset)
        return fail(loaderError(kInvalidData, where + ": its compressed data reaches past the end of buffer " +
                                                  std::to_string(c.buffer)));
    return source.data->bytes().subspan(c.byteOffset, c.byteLength);
}

// Checks the count, stride and filter combination before anything is allocated or decoded.
Status checkShape(const MeshoptCompression& c, const std::string& where) {
    auto bad = [&](const char* what) { return fail(loaderError(kInvalidData, where + ": " + what)); };
    switch (c.mode) {
        case MeshoptMode::Attributes:
            if (c.byteStride == 0 || c.byteStride % 4 != 0 || c.byteStride > 256)
                return bad("the meshopt byte stride must be a multiple of 4 up to 256");
            break;
        case MeshoptMode::Triangles:
            if (c.count % 3 != 0) return bad("the meshopt triangle count is not a multiple of 3");
            // Triangle data also takes the index-size and no-filter checks of plain index data.
            [[fallthrough]];
        case MeshoptMode::Indices:
            if (c.byteStride != 2 && c.byteStride != 4) return bad("the meshopt index size must be 2 or 4");
            if (c.filter != MeshoptFilter::None) return bad("meshopt index data cannot be filtered");
            break;
    }
    // Attribute strides already passed the multiple-of-4 check by the time the filter-specific
    // stride rules run.
    switch (c.filter) {
        case MeshoptFilter::None: break;
        case MeshoptFilter::Octahedral:
            if (c.byteStride != 4 && c.byteStride != 8) return bad("the octahedral filter needs a stride of 4 or 8");
            break;
        case MeshoptFilter::Quaternion:
            if (c.byteStride != 8) return bad("the quaternion filter needs a stride of 8");
            break;
        case MeshoptFilter::Exponential: break;  // any multiple of 4, checked above
    }
    return {};
}

}  // namespace

// Compressed views are checked against their compressed bytes, and their own range against the
// declared byteLength of their target buffer, which may hold no data. Every other view goes
// through bufferViewBytes.
Status validateBufferViews(const Asset& asset) {
    for (std::size_t i = 0; i < asset.bufferViews.size(); ++i) {
        const BufferView& view = asset.bufferViews[i];
        if (view.meshopt) {
            const std::string where = "buffer view " + std::to_string(i);
            auto bytes = compressedBytes(asset, *view.meshopt, where);
            if (!bytes) return fail(bytes.error());
            const Buffer& target = asset.buffers[view.buffer];
            if (view.byteOffset > target.byteLength || view.byteLength > target.byteLength - view.byteOffset)
                return fail(loaderError(kInvalidData, where + " reaches past the end of buffer " +
                                                          std::to_string(view.buffer)));
            continue;
        }
        if (auto bytes = bufferViewBytes(asset, i); !bytes) return fail(bytes.error());
    }
    return {};
}

// Each compressed view is decoded into a new buffer appended to asset.buffers, and the view is
// pointed at it. This must run after validation and before any accessor reads the view.
Status decodeMeshoptViews(Asset& asset) {
    for (std::size_t i = 0; i < asset.bufferViews.size(); ++i) {
        if (!asset.bufferViews[i].meshopt) continue;
        // Copied, so the settings stay fixed while asset.buffers grows below.
        const MeshoptCompression c = *asset.bufferViews[i].meshopt;
        const std::string where = "buffer view " + std::to_string(i);
        // Shape errors stop the load before the compressed bytes are located.
        if (auto status = checkShape(c, where); !status) return status;
        auto source = compressedBytes(asset, c, where);
        if (!source) return fail(source.error());

        std::size_t size = 0;
        // __builtin_mul_overflow reports whether count * byteStride overflowed. Example: 1000
        // compressed bytes bound the output at 1000 * 128 + 65536 = 193536 bytes.
        if (__builtin_mul_overflow(c.count, c.byteStride, &size) ||
            size > source->size() * kMaxExpansion + kExpansionAllowance)
            return fail(loaderError(kInvalidData, where + ": " + std::to_string(c.count) + " elements of " +
                                                      std::to_string(c.byteStride) +
                                                      " bytes cannot come from " + std::to_string(source->size()) +
                                                      " compressed bytes"));
        // The view's byteLength is kept after decoding and view.byteOffset becomes 0, so the
        // decoded size must cover it.
        if (size < asset.bufferViews[i].byteLength)
            return fail(loaderError(kInvalidData, where + " declares " +
                                                      std::to_string(asset.bufferViews[i].byteLength) +
                                                      " bytes but decodes to " + std::to_string(size)));

        // malloc, not a zero-filled vector: the decoder writes every byte.
        void* decoded = std::malloc(size ? size : 1);
        // A zero size still asks for one byte above, so a null pointer here means only that
        // allocation failed.
        if (!decoded) return fail(loaderError(kDecodeFailed, where + ": out of memory"));
        // The block is wrapped in BufferData before any decode call, ahead of the early returns
        // below.
        auto data = BufferData::fromMalloc(decoded, size);
        int result = 0;
        switch (c.mode) {
            case MeshoptMode::Attributes:
                result = meshopt_decodeVertexBuffer(decoded, c.count, c.byteStride, source->data(), source->size());
                break;
            case MeshoptMode::Triangles:
                result = meshopt_decodeIndexBuffer(decoded, c.count, c.byteStride, source->data(), source->size());
                break;
            case MeshoptMode::Indices:
                result = meshopt_decodeIndexSequence(decoded, c.count, c.byteStride, source->data(), source->size());
                break;
        }
        // Any non-zero result is treated as malformed data, and no partial output is kept.
        if (result != 0)
            return fail(loaderError(kDecodeFailed, where + ": the meshopt data is malformed (meshopt error " +
                                                       std::to_string(result) + ")"));
        // Filters run in place on the decoded bytes, after the decoder has written them.
        switch (c.filter) {
            case MeshoptFilter::None: break;
            case MeshoptFilter::Octahedral: meshopt_decodeFilterOct(decoded, c.count, c.byteStride); break;
            case MeshoptFilter::Quaternion: meshopt_decodeFilterQuat(decoded, c.count, c.byteStride); break;
            case MeshoptFilter::Exponential: meshopt_decodeFilterExp(decoded, c.count, c.byteStride); break;
        }

        Buffer buffer;
        buffer.byteLength = size;
        buffer.data = std::move(data);
        asset.buffers.push_back(std::move(buffer));
        BufferView& view = asset.bufferViews[i];
        // The new buffer is the last one just appended. Its index stays valid because later views
        // only append further buffers.
        view.buffer = asset.buffers.size() - 1;
        view.byteOffset = 0;
    }
    return {};
}

}  // namespace orvalis::gltf::detail
