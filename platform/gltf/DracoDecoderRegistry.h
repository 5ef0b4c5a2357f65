#pragma once
// The Draco decoder hook: decoder classes registered process-wide by name, and the one
// registered decoder name that the loader asks for each KHR_draco_mesh_compression
// primitive. Classes are registered explicitly by the code that provides them (a static
// initialiser in a static library would be dropped by the linker). Thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gltf/Asset.h"

namespace orvalis::gltf {

// A primitive made by a decoder, self-contained: its attributes and indices name
// accessors of its own lists, which name its own views and buffers (indices into the
// vectors below). The loader appends them to the asset.
struct DecodedPrimitive {
    std::vector<Buffer> buffers;
    std::vector<BufferView> bufferViews;
    std::vector<Accessor> accessors;
    std::vector<Attribute> attributes;
    Ref indices;
    PrimitiveMode mode = PrimitiveMode::Triangles;
};

// Attribute name (glTF semantic) to Draco unique id, in the document's order.
using DracoAttributeMap = std::vector<std::pair<std::string, std::int64_t>>;

// The hook: decodes the compressed bytes of `view` (whose bytes live in `buffer`) into a
// primitive, or returns none for any failure. May run concurrently for several loads.
using DracoDecodeFunction = std::unique_ptr<DecodedPrimitive> (*)(const BufferView* view,
                                                                  const Buffer* buffer,
                                                                  const DracoAttributeMap& attributes);

namespace DracoDecoderRegistry {

// Adds or replaces the decoder class `name`.
void registerDecoderClass(const std::string& name, DracoDecodeFunction decode);
// The class registered under `name`; none when there is none.
DracoDecodeFunction decoderClass(std::string_view name);
// The registered decoder name; empty while none is set.
std::string decoderClassName();
void setDecoderClassName(std::string name);

}  // namespace DracoDecoderRegistry

}  // namespace orvalis::gltf
