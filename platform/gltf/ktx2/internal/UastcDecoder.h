#pragma once
// UASTC LDR 4x4 blocks (16 bytes each, 19 modes of an ASTC subset) decoded to RGBA8.
// Stateless: every function is thread-safe.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvalis::ktx2detail {

class UastcDecoder {
public:
    static constexpr std::size_t kBlockSize = 16;

    // Decodes one block into 16 pixels (row-major 4x4, RGBA). `srgb` selects the ASTC sRGB
    // endpoint expansion. Returns false for a block that no mode describes (reserved mode,
    // pattern index out of range); its pixels are then the error colour (255, 0, 255, 255).
    static bool decodeBlock(const std::uint8_t* block, bool srgb, std::uint8_t pixels[64]);

    // Decodes `blocks` (ceil(width / 4) * ceil(height / 4) blocks, row by row) into `rgba`
    // (width * height * 4 bytes, rows packed); texels beyond the image's edge are dropped.
    // Missing blocks count as invalid. Returns the number of invalid blocks (error colour).
    static std::size_t decodeImage(std::span<const std::uint8_t> blocks, bool srgb, std::uint8_t* rgba,
                                   std::uint32_t width, std::uint32_t height);

    // The 8-bit value of an endpoint stored as `bits` low bits plus a trit (levels 3 * 2^bits)
    // or a quint (5 * 2^bits), by the ASTC colour unquantization; exposed for tests.
    static std::uint8_t unquantizeTritEndpoint(unsigned trit, unsigned value, unsigned bits);
    static std::uint8_t unquantizeQuintEndpoint(unsigned quint, unsigned value, unsigned bits);
};

}  // namespace orvalis::ktx2detail
