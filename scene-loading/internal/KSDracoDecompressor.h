#pragma once
// The glTF loader's Draco decoder: decodes one KHR_draco_mesh_compression buffer view with
// libdraco into an uncompressed triangle primitive. Registered with the loader under the
// class name "KSDracoDecompressor" by GLTFDracoBootstrap. Stateless: may run on any
// thread, concurrently.

#include <memory>

#include "platform/gltf/DracoDecoderRegistry.h"

namespace orvalis {

class KSDracoDecompressor {
public:
    // The class name under which the loader finds this decoder.
    static constexpr const char* kClassName = "KSDracoDecompressor";

    // The decoder hook. `view` holds the compressed bytes in `buffer`; `attributes` maps
    // attribute names to Draco unique ids. Returns none for every failure (no view, no
    // buffer data, a range outside the data, not a triangle mesh, a failed decode, no
    // faces); attributes that cannot be expressed are left out.
    static std::unique_ptr<gltf::DecodedPrimitive> decodePrimitive(const gltf::BufferView* view,
                                                                   const gltf::Buffer* buffer,
                                                                   const gltf::DracoAttributeMap& attributes);
};

}  // namespace orvalis
