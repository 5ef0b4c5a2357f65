#pragma once
// KTX2 files written in code for tests and benchmarks.

#include <array>
#include <cstdint>
#include <vector>

namespace orvalis::test {

// A texture of `side` x `side` pixels of the colour `rgba` (sRGB) with its whole mipmap
// chain, as Zstandard-supercompressed UASTC blocks: a few kB, whatever its size, that
// inflate to 16 bytes for every 4 x 4 pixels of every level.
std::vector<std::uint8_t> solidColorKtx2(std::uint32_t side, std::array<std::uint8_t, 4> rgba);

}  // namespace orvalis::test
