// Decoding speed of 2048x2048 KTX2 textures to RGBA8, in megapixels per second: parsing,
// Zstandard inflation where present, and transcoding. The ETC1S texture comes from
// bench/ktx2/data (made by tests/data/ktx2/generate.sh); the UASTC one is built here by
// tiling the blocks of a small encoded fixture.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zstd.h>

#include "platform/foundation/Files.h"
#include "platform/gltf/ktx2/Ktx2Texture.h"

namespace {

using orvalis::Ktx2Texture;
using Bytes = std::vector<std::uint8_t>;

// Both sides of the decoded texture. With 4 x 4 texel blocks of 16 bytes, the UASTC level holds
// 512 * 512 * 16 = 4194304 bytes, and each decode counts as 4.194304 megapixels.
constexpr std::uint32_t kSize = 2048;

// Exits the whole process on a missing file, since no benchmark can run without its input.
Bytes mustRead(const std::string& path) {
    auto bytes = orvalis::readFile(path);
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), bytes.error().message.c_str());
        std::exit(1);
    }
    return std::move(*bytes);
}

// Writes v little-endian, low byte first: 0x0102 becomes 02 01 00 00. Only the low four bytes of v
// are kept.
void putU32(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putU64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A single-level 2048x2048 UASTC file whose blocks repeat those of a 64x64 fixture,
// optionally Zstandard-supercompressed.
Bytes makeUastcFile(bool zstd) {
    const Bytes fixture = mustRead(std::string(ORVALIS_KTX2_FIXTURES) + "/uastc-srgb-rgba-mips.ktx2");
    auto texture = Ktx2Texture::createFromMemory(fixture);
    if (!texture) std::exit(1);
    const auto tile = texture->data().subspan(texture->imageOffset(0), texture->imageSize(0));
    const std::uint32_t tileBlocks = texture->baseWidth() / 4;  // 16 x 16 blocks
    const std::uint32_t blocks = kSize / 4;
    Bytes level(std::size_t{blocks} * blocks * 16);
    // Output block (bx, by) copies tile block (bx % 16, by % 16), so block (17, 3) takes the
    // tile's block (1, 3).
    for (std::uint32_t by = 0; by < blocks; ++by)
        for (std::uint32_t bx = 0; bx < blocks; ++bx)
            std::memcpy(&level[(std::size_t{by} * blocks + bx) * 16],
                        &tile[(std::size_t{by % tileBlocks} * tileBlocks + bx % tileBlocks) * 16], 16);
    const std::size_t uncompressed = level.size();
    if (zstd) {
        Bytes packed(ZSTD_compressBound(level.size()));
        // The buffer is sized by the worst-case bound, then shrunk to the bytes compression
        // actually wrote.
        packed.resize(ZSTD_compress(packed.data(), packed.size(), level.data(), level.size(), 5));
        level = std::move(packed);
    }

    // The header and its index end at 80. One level entry of three 8-byte fields, written below at
    // 80, 88 and 96, takes 24 more.
    const std::uint32_t dfdOffset = 80 + 24;
    // Only the low 16 bits of the fixture's DFD offset and length are read.
    const std::uint32_t dfdLength = static_cast<std::uint32_t>(fixture[52] | (fixture[53] << 8));
    const std::uint32_t fixtureDfd = static_cast<std::uint32_t>(fixture[48] | (fixture[49] << 8));
    // Rounds the level start up to a multiple of 16: a DFD of 92 bytes gives (104 + 92 + 15) / 16
    // * 16 = 208.
    const std::size_t levelOffset = (dfdOffset + dfdLength + 15) / 16 * 16;
    Bytes file(levelOffset + level.size(), 0);
    std::memcpy(file.data(), fixture.data(), 12);  // identifier
    putU32(file, 16, 1);                           // typeSize
    putU32(file, 20, kSize);
    putU32(file, 24, kSize);
    putU32(file, 36, 1);  // faces
    putU32(file, 40, 1);  // levels
    putU32(file, 44, zstd ? 2 : 0);
    putU32(file, 48, dfdOffset);
    putU32(file, 52, dfdLength);
    putU64(file, 80, levelOffset);
    putU64(file, 88, level.size());
    putU64(file, 96, uncompressed);
    std::memcpy(&file[dfdOffset], &fixture[fixtureDfd], dfdLength);
    std::memcpy(&file[levelOffset], level.data(), level.size());
    return file;
}

// The converter's path: one call from file bytes to RasterImages.
void decode(benchmark::State& state, const Bytes& file) {
    // Each iteration decodes the same file bytes; a failure stops the loop and marks the benchmark
    // skipped.
    for (auto _ : state) {
        auto images = orvalis::decodeKtx2ToImages(file);
        if (!images) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(images->levels[0].pixels.data());
    }
    // kIsRate divides by the elapsed seconds, so 100 iterations in 2 s give 100 * 4.194304 / 2 =
    // 209.7 MP/s.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSize * kSize / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_DecodeEtc1s2048(benchmark::State& state) {
    // Static, so the file is read or built once, on the first run of this benchmark and before its
    // timed loop, and shared by later repetitions.
    static const Bytes file = mustRead(std::string(ORVALIS_KTX2_BENCH_DATA) + "/etc1s-2048.ktx2");
    decode(state, file);
}
void BM_DecodeUastc2048(benchmark::State& state) {
    static const Bytes file = makeUastcFile(false);
    decode(state, file);
}
void BM_DecodeUastcZstd2048(benchmark::State& state) {
    static const Bytes file = makeUastcFile(true);
    decode(state, file);
}

BENCHMARK(BM_DecodeEtc1s2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUastc2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUastcZstd2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
