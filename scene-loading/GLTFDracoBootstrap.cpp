/*
 * Registers KSDracoDecompressor's decode function with the glTF loader's Draco registry.
 * std::call_once runs this only once per process, and a concurrent first caller waits until that
 * run finishes. A decoder name that is already set is kept.
 */
#include "scene-loading/GLTFDracoBootstrap.h"

#include <mutex>

#include "platform/gltf/DracoDecoderRegistry.h"
#include "scene-loading/internal/KSDracoDecompressor.h"

namespace orvalis {

void GLTFDracoBootstrap::enable() {
    static std::once_flag once;
    std::call_once(once, [] {
        gltf::DracoDecoderRegistry::registerDecoderClass(KSDracoDecompressor::kClassName,
                                                         &KSDracoDecompressor::decodePrimitive);
        if (gltf::DracoDecoderRegistry::decoderClassName().empty())
            gltf::DracoDecoderRegistry::setDecoderClassName(KSDracoDecompressor::kClassName);
    });
}

}  // namespace orvalis
