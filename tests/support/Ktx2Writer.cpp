/*
 * Builds a single-colour KTX2 file in memory. One UASTC block is repeated over every level of a
 * full mipmap chain, and each level is compressed with Zstandard and appended after the header,
 * the level index and the descriptor. Each index entry is filled as its level is appended.
 */
#include "support/Ktx2Writer.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace orvalis::test {
namespace {

// Writes the low `size` bytes of `value`, lowest first, over bytes already in the vector, which is
// never grown. For example, 0x0102 with size 4 gives 02 01 00 00.
void putLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> solidColorKtx2(std::uint32_t side, std::array<std::uint8_t, 4> rgba) {
    // A UASTC block of solid colour: mode code 0x13 (5 bits), then R, G, B and A.
    std::uint8_t block[16] = {};
    std::uint64_t solid = 0x13;
    // Each channel takes 8 bits after the 5-bit mode, so all 37 bits fit in the block's first 5
    // bytes.
    for (int c = 0; c < 4; ++c) solid |= std::uint64_t{rgba[c]} << (5 + 8 * c);
    for (int i = 0; i < 5; ++i) block[i] = static_cast<std::uint8_t>(solid >> (8 * i));
    // Counts levels down to one pixel: side 8 gives 8, 4, 2 and 1, so 4 levels, while side 0 gives
    // none.
    std::uint32_t levels = 0;
    while ((side >> levels) > 0) ++levels;
    constexpr std::size_t kHeader = 80, kEntry = 24, kDescriptor = 44;
    // The level index follows the fixed header, with one entry per level.
    const std::size_t descriptorAt = kHeader + levels * kEntry;
    std::vector<std::uint8_t> file(descriptorAt + kDescriptor, 0);
    const std::uint8_t identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    std::memcpy(file.data(), identifier, sizeof identifier);
    putLittleEndian(file, 16, 1, 4);  // typeSize
    putLittleEndian(file, 20, side, 4);
    putLittleEndian(file, 24, side, 4);
    putLittleEndian(file, 36, 1, 4);  // faces
    putLittleEndian(file, 40, levels, 4);
    putLittleEndian(file, 44, 2, 4);  // Zstandard
    putLittleEndian(file, 48, descriptorAt, 4);
    putLittleEndian(file, 52, kDescriptor, 4);
    // The data format descriptor: its size, then a basic block of one sample, UASTC RGBA.
    putLittleEndian(file, descriptorAt, kDescriptor, 4);
    putLittleEndian(file, descriptorAt + 8, 2u | (40u << 16), 4);
    std::uint8_t* dfd = file.data() + descriptorAt;
    dfd[12] = 166;  // UASTC
    dfd[13] = 1;    // BT.709 primaries
    dfd[14] = 2;    // sRGB
    dfd[16] = dfd[17] = 3;
    dfd[20] = 16;
    dfd[31] = 3;  // RGBA
    for (std::uint32_t level = 0; level < levels; ++level) {
        // Blocks cover 4 x 4 pixels, rounded up. Side 8 at level 0 gives 2 x 2 blocks (64 bytes),
        // and level 3 gives one block.
        const std::size_t blocksPerSide = (std::max(1u, side >> level) + 3) / 4;
        std::vector<std::uint8_t> blocks(blocksPerSide * blocksPerSide * sizeof block);
        for (std::size_t at = 0; at < blocks.size(); at += sizeof block) std::memcpy(blocks.data() + at, block, sizeof block);
        std::vector<std::uint8_t> packed(ZSTD_compressBound(blocks.size()));
        packed.resize(ZSTD_compress(packed.data(), packed.size(), blocks.data(), blocks.size(), 1));
        const std::size_t entry = kHeader + level * kEntry;
        // A level's data starts at the file's current end, just before it is appended.
        putLittleEndian(file, entry, file.size(), 8);
        putLittleEndian(file, entry + 8, packed.size(), 8);
        putLittleEndian(file, entry + 16, blocks.size(), 8);
        file.insert(file.end(), packed.begin(), packed.end());
    }
    return file;
}

}  // namespace orvalis::test
