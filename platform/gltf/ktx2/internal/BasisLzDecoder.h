#pragma once
// BasisLZ/ETC1S: the supercompression global data of a KTX2 file (endpoint and selector
// codebooks, slice Huffman tables, one image descriptor per image) and the decoding of
// one image's slices to RGBA8. Create once per texture; decodeImage() is const and may
// run on several threads at once.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/gltf/ktx2/internal/HuffmanDecoder.h"

namespace orvalis::ktx2detail {

class BasisLzDecoder {
public:
    struct ImageDesc {
        std::uint32_t flags = 0;
        std::uint32_t rgbSliceOffset = 0;
        std::uint32_t rgbSliceLength = 0;
        std::uint32_t alphaSliceOffset = 0;
        std::uint32_t alphaSliceLength = 0;
    };

    // Parses the global data of a file with `imageCount` images. Fails with a KTX2 error
    // (corruptBasisData, badLevelIndex for sizes that do not add up) on malformed data.
    [[nodiscard]] static Result<BasisLzDecoder> create(std::span<const std::uint8_t> globalData,
                                                       std::uint32_t imageCount);

    const ImageDesc& imageDesc(std::uint32_t image) const { return images_[image]; }

    // Decodes image `image`, whose slices lie in `levelBytes` (the bytes of its mip level),
    // into `rgba` (width * height * 4 bytes, rows packed). With `hasAlpha` the second slice
    // fills the alpha channel (its green values); otherwise alpha is 255.
    [[nodiscard]] Status decodeImage(std::uint32_t image, std::span<const std::uint8_t> levelBytes,
                                     bool hasAlpha, std::uint8_t* rgba, std::uint32_t width,
                                     std::uint32_t height) const;

private:
    [[nodiscard]] Status decodeSlice(std::span<const std::uint8_t> slice, bool toAlpha, std::uint8_t* rgba,
                                     std::uint32_t width, std::uint32_t height) const;
    [[nodiscard]] Status readEndpoints(std::span<const std::uint8_t> bytes, std::uint32_t count);
    [[nodiscard]] Status readSelectors(std::span<const std::uint8_t> bytes, std::uint32_t count);
    [[nodiscard]] Status readTables(std::span<const std::uint8_t> bytes);

    std::vector<ImageDesc> images_;
    // Per endpoint, the four colours its selectors choose from, as RGBA bytes.
    std::vector<std::uint8_t> endpointColors_;  // endpointCount * 16
    std::vector<std::uint32_t> selectors_;      // 16 two-bit selectors, row-major from bit 0
    HuffmanDecoder endpointPredModel_;
    HuffmanDecoder endpointDeltaModel_;
    HuffmanDecoder selectorModel_;
    HuffmanDecoder selectorHistoryRleModel_;
    std::uint32_t selectorHistorySize_ = 0;
};

}  // namespace orvalis::ktx2detail
