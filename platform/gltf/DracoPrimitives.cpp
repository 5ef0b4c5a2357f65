// KHR_draco_mesh_compression: the registered decoder turns each compressed primitive into
// a self-contained primitive whose buffers, views and accessors are appended to the asset;
// the document's attributes of the same names and its indices are pointed at them.

#include <algorithm>

#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/DracoDecoderRegistry.h"
#include "platform/gltf/internal/LoaderSteps.h"

namespace orvalis::gltf::detail {
namespace {

// A decoder is outside code: its output is checked like a document before it is merged.
bool isConsistent(const DecodedPrimitive& d) {
    // Every index is checked against the decoder's own vectors, because merge only adds a base
    // offset and never checks them again. A meshopt view or a sparse accessor is refused outright.
    for (const BufferView& v : d.bufferViews)
        if (v.buffer >= d.buffers.size() || v.meshopt) return false;
    for (const Accessor& a : d.accessors)
        if ((a.bufferView && *a.bufferView >= d.bufferViews.size()) || a.sparse) return false;
    for (const Attribute& attribute : d.attributes)
        if (attribute.accessor >= d.accessors.size()) return false;
    if (d.indices && *d.indices >= d.accessors.size()) return false;
    return true;
}

void merge(Asset& asset, Primitive& primitive, DecodedPrimitive decoded) {
    // Bases are read before anything is appended, so a decoded index i becomes base plus i. For
    // example, with 3 buffers already in the asset, a decoded view's buffer 1 becomes 4.
    const std::size_t bufferBase = asset.buffers.size();
    const std::size_t viewBase = asset.bufferViews.size();
    const std::size_t accessorBase = asset.accessors.size();
    for (Buffer& b : decoded.buffers) {
        // The length is clamped to the bytes actually held, and 0 means all of them. A claimed
        // length of 100 over 64 bytes becomes 64.
        if (b.data) b.byteLength = std::min(b.byteLength ? b.byteLength : b.data->size(), b.data->size());
        b.name.clear();
        asset.buffers.push_back(std::move(b));
    }
    for (BufferView& v : decoded.bufferViews) {
        v.buffer += bufferBase;
        v.name.clear();
        asset.bufferViews.push_back(std::move(v));
    }
    for (Accessor& a : decoded.accessors) {
        if (a.bufferView) *a.bufferView += viewBase;
        a.name.clear();
        asset.accessors.push_back(std::move(a));
    }
    // Only document attributes whose name the decoder also produced are repointed. The others keep
    // their original accessors, and decoded attributes with no matching name are appended to the
    // asset but not added to the primitive.
    for (Attribute& attribute : primitive.attributes) {
        auto found = std::find_if(decoded.attributes.begin(), decoded.attributes.end(),
                                  [&](const Attribute& d) { return d.name == attribute.name; });
        if (found != decoded.attributes.end()) attribute.accessor = accessorBase + found->accessor;
    }
    // Without decoded indices, the primitive keeps its original indices.
    if (decoded.indices) primitive.indices = accessorBase + *decoded.indices;
}

}  // namespace

Status decodeDracoPrimitives(Asset& asset) {
    // Any failure stops the load only when the extension is required; otherwise the primitive
    // keeps its undecoded accessors.
    const bool required = std::find(asset.extensionsRequired.begin(), asset.extensionsRequired.end(),
                                    "KHR_draco_mesh_compression") != asset.extensionsRequired.end();
    DracoDecodeFunction decode = nullptr;
    bool looked = false;
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
        for (std::size_t p = 0; p < asset.meshes[m].primitives.size(); ++p) {
            Primitive& primitive = asset.meshes[m].primitives[p];
            if (!primitive.draco) continue;
            const std::string where = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
            // The decoder is resolved once per call, at the first compressed primitive, so an
            // asset without Draco never reads the registry.
            if (!looked) {
                decode = DracoDecoderRegistry::decoderClass(DracoDecoderRegistry::decoderClassName());
                looked = true;
            }
            if (!decode) {
                if (!required) continue;  // the document's own accessors hold the data
                return fail(loaderError(kDecodeFailed, where + " is Draco-compressed, but no Draco decoder is registered"));
            }
            const BufferView& view = asset.bufferViews[primitive.draco->bufferView];
            const Buffer& buffer = asset.buffers[view.buffer];
            std::unique_ptr<DecodedPrimitive> decoded = decode(&view, &buffer, primitive.draco->attributes);
            if (!decoded || !isConsistent(*decoded)) {
                if (!required) continue;
                return fail(loaderError(kDecodeFailed, where + ": the Draco-compressed data could not be decoded"));
            }
            // Merge grows the asset's vectors, which can move their elements, so the view and
            // buffer references taken above must not be used after this call.
            merge(asset, primitive, std::move(*decoded));
        }
    }
    return {};
}

}  // namespace orvalis::gltf::detail
