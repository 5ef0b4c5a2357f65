// Fuzz target: a .gltf document (bytes) to an asset, with the Draco bridge registered,
// then every typed read the converter would make. Only "data:" URIs are read (no folder).

#include <cstddef>
#include <cstdint>

#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/AssetLoader.h"
#include "scene-loading/GLTFDracoBootstrap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvalis::gltf;
    orvalis::GLTFDracoBootstrap::enable();
    auto asset = AssetLoader::parse({data, size}, std::nullopt);
    if (!asset) return 0;
    for (std::size_t i = 0; i < asset->accessors.size(); ++i) (void)readFloats(*asset, i);
    for (const Mesh& mesh : asset->meshes)
        for (const Primitive& primitive : mesh.primitives)
            if (primitive.indices) (void)readIndices(*asset, *primitive.indices);
    for (std::size_t i = 0; i < asset->images.size(); ++i) (void)imageBytes(*asset, i);
    return 0;
}
