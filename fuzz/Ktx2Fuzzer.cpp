// Fuzz target of the KTX2 reader and its Basis Universal transcoders: any input must either
// decode or fail with an error value, never crash, read out of bounds or leak. Exercises both
// the one-call decode and the parse / transcode / accessors path. Run by hand, e.g.
//   build/fuzz/bin/fuzz_ktx2 -max_len=16384 NEW_CORPUS ../tests/data/fuzz/ktx2 ../tests/data/ktx2

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gltf/ktx2/Ktx2Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto images = orvalis::decodeKtx2ToImages(bytes)) {
        volatile std::uint8_t sink = images->levels.back().pixels.back();
        (void)sink;
    }
    auto texture = orvalis::Ktx2Texture::createFromMemory(bytes);
    if (!texture) return 0;
    for (std::uint32_t level = 0; level < texture->levelCount(); ++level) {
        volatile std::size_t sink = texture->imageOffset(level) + texture->imageSize(level) + texture->rowPitch(level);
        (void)sink;
    }
    if (texture->transcodeBasis()) {
        volatile std::size_t sink = texture->data().size();
        (void)sink;
    }
    return 0;
}
