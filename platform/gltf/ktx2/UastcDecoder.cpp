#include "platform/gltf/ktx2/internal/UastcDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace orvalis::ktx2detail {

namespace {

enum class Packing : std::uint8_t { bits, trits, quints };
enum class Channels : std::uint8_t { rgb, rgba, la };

struct Mode {
    std::uint8_t subsets;
    Channels channels;
    std::uint8_t endpointBits;
    Packing packing;
    std::uint8_t weightBits;
    std::uint8_t patternBits;  // 0, 4 or 5
    bool dualPlane;
    bool componentSelect;  // a CSEL field names the second plane's channel
    bool bc1Hint1;
    bool etcBaseHint;
    bool etc2Hints;
};

constexpr int kSolidMode = 8;
constexpr int kModeCount = 19;

// Indexed by mode; mode 8 (solid colour) has its own layout and is never read from here.
constexpr std::array<Mode, kModeCount> kModes = {{
    {1, Channels::rgb, 6, Packing::trits, 4, 0, false, false, true, true, false},    // 0
    {1, Channels::rgb, 8, Packing::bits, 2, 0, false, false, true, true, false},     // 1
    {2, Channels::rgb, 4, Packing::bits, 3, 5, false, false, true, true, false},     // 2
    {3, Channels::rgb, 2, Packing::trits, 2, 4, false, false, true, true, false},    // 3
    {2, Channels::rgb, 3, Packing::quints, 2, 5, false, false, true, true, false},   // 4
    {1, Channels::rgb, 8, Packing::bits, 3, 0, false, false, true, true, false},     // 5
    {1, Channels::rgb, 5, Packing::quints, 2, 0, true, true, true, true, false},     // 6
    {2, Channels::rgb, 3, Packing::quints, 2, 5, false, false, true, true, false},   // 7
    {1, Channels::rgba, 8, Packing::bits, 0, 0, false, false, false, false, false},  // 8 (solid)
    {2, Channels::rgba, 4, Packing::bits, 2, 5, false, false, true, true, true},     // 9
    {1, Channels::rgba, 4, Packing::trits, 4, 0, false, false, false, false, true},  // 10
    {1, Channels::rgba, 4, Packing::trits, 2, 0, true, true, false, false, true},     // 11
    {1, Channels::rgba, 6, Packing::trits, 3, 0, false, false, false, false, true},  // 12
    {1, Channels::rgba, 8, Packing::bits, 1, 0, true, true, true, true, true},       // 13
    {1, Channels::rgba, 8, Packing::bits, 2, 0, false, false, true, true, true},     // 14
    {1, Channels::la, 8, Packing::bits, 4, 0, false, false, true, true, true},       // 15
    {2, Channels::la, 8, Packing::bits, 2, 5, false, false, true, true, true},       // 16
    {1, Channels::la, 8, Packing::bits, 2, 0, true, false, true, true, true},        // 17
    {1, Channels::rgb, 5, Packing::bits, 5, 0, false, false, true, true, false},     // 18
}};

// The mode is a prefix code in the block's lowest bits: (code, length, mode).
struct ModeCode {
    std::uint8_t code;
    std::uint8_t length;
    std::int8_t mode;
};
constexpr std::array<ModeCode, 20> kModeCodes = {{{0x00, 2, 11}, {0x02, 3, 10}, {0x06, 3, 12}, {0x01, 4, 0},
                                                  {0x09, 4, 18}, {0x03, 5, 3},  {0x07, 5, 7},  {0x0B, 5, 5},
                                                  {0x0D, 5, 14}, {0x0F, 5, 9},  {0x13, 5, 4},  {0x17, 5, 8},
                                                  {0x1B, 5, 6},  {0x1D, 5, 2},  {0x1F, 5, 13}, {0x15, 6, 16},
                                                  {0x25, 6, 17}, {0x35, 6, 1},  {0x05, 7, 15}, {0x45, 7, 19}}};

struct ModeLookup {
    std::array<std::int8_t, 128> mode{};
    std::array<std::uint8_t, 128> length{};
    constexpr ModeLookup() {
        for (unsigned bits = 0; bits < 128; ++bits) {
            mode[bits] = -1;
            for (const auto& code : kModeCodes) {
                if ((bits & ((1u << code.length) - 1)) == code.code) {
                    mode[bits] = code.mode;
                    length[bits] = code.length;
                }
            }
        }
    }
};
constexpr ModeLookup kModeLookup;

using Pattern = std::array<std::uint8_t, 16>;

// Partition of each texel (row-major) for modes 2, 4, 9 and 16.
constexpr std::array<Pattern, 30> kPatterns2 = {{
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1}, {1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0},
    {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1},
    {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1},
    {1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0}, {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
    {1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1}, {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0},
    {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
    {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0},
}};

// Partitions for mode 3 (three subsets).
constexpr std::array<Pattern, 11> kPatterns3 = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2},
    {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2}, {1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0}, {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2},
    {0, 2, 1, 1, 0, 2, 1, 1, 0, 2, 1, 1, 0, 2, 1, 1}, {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1},
    {2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2}, {1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 1, 1},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
}};

// Partitions for mode 7 (two subsets drawn from three-subset shapes).
constexpr std::array<Pattern, 19> kPatterns7 = {{
    {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
    {1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1},
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, {0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0},
    {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0}, {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0},
    {1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
}};

// The anchor texels of a partition: the first texel of each subset in raster order. Their
// weights are stored with one bit less.
constexpr std::uint16_t anchorMask(const Pattern& pattern) {
    std::uint16_t mask = 0;
    bool seen[3] = {false, false, false};
    for (unsigned i = 0; i < 16; ++i) {
        if (!seen[pattern[i]]) {
            seen[pattern[i]] = true;
            mask = static_cast<std::uint16_t>(mask | (1u << i));
        }
    }
    return mask;
}

// Reads up to 32 bits at an arbitrary offset of the 128-bit block.
static_assert(std::endian::native == std::endian::little, "block bits are read as little-endian words");

class BlockBits {
public:
    explicit BlockBits(const std::uint8_t* block) {
        std::memcpy(&low_, block, 8);
        std::memcpy(&high_, block + 8, 8);
    }
    std::uint32_t read(unsigned count) {
        if (count == 0) return 0;
        std::uint64_t value = 0;
        if (offset_ >= 64) {
            value = high_ >> (offset_ - 64);
        } else {
            value = low_ >> offset_;
            if (offset_ > 0) value |= high_ << (64 - offset_);
        }
        offset_ += count;
        return static_cast<std::uint32_t>(value & ((std::uint64_t{1} << count) - 1));
    }
    void skip(unsigned count) { offset_ += count; }
    unsigned offset() const { return offset_; }

private:
    std::uint64_t low_ = 0;  // little-endian hosts: byte 0 in the low bits
    std::uint64_t high_ = 0;
    unsigned offset_ = 0;
};

void fillError(std::uint8_t pixels[64]) {
    for (int i = 0; i < 16; ++i) {
        pixels[i * 4 + 0] = 255;
        pixels[i * 4 + 1] = 0;
        pixels[i * 4 + 2] = 255;
        pixels[i * 4 + 3] = 255;
    }
}

std::uint8_t replicateTo8(unsigned value, unsigned bits) {
    unsigned result = value << (8 - bits);
    for (unsigned filled = bits; filled < 8; filled += bits) result |= result >> bits;
    return static_cast<std::uint8_t>(result);
}

// Bit replication to six bits, then the ASTC step that maps 0..63 onto 0..64.
constexpr std::uint8_t unquantizeWeight(unsigned value, unsigned bits) {
    unsigned result = value << (6 - bits);
    for (unsigned filled = bits; filled < 6; filled += bits) result |= result >> bits;
    result &= 63;
    if (result > 32) ++result;
    return static_cast<std::uint8_t>(result);
}

// unquantizeWeight for every weight width (1..5 bits) and value.
constexpr auto kWeights = [] {
    std::array<std::array<std::uint8_t, 32>, 6> table{};
    for (unsigned bits = 1; bits <= 5; ++bits)
        for (unsigned value = 0; value < (1u << bits); ++value) table[bits][value] = unquantizeWeight(value, bits);
    return table;
}();

}  // namespace

std::uint8_t UastcDecoder::unquantizeTritEndpoint(unsigned trit, unsigned value, unsigned bits) {
    const unsigned a = value & 1, b = (value >> 1) & 1, c = (value >> 2) & 1, d = (value >> 3) & 1,
                   e = (value >> 4) & 1, f = (value >> 5) & 1;
    unsigned bigB = 0, factor = 0;
    switch (bits) {
    case 1: factor = 204; break;
    case 2: factor = 93; bigB = (b << 8) | (b << 4) | (b << 2) | (b << 1); break;
    case 3: factor = 44; bigB = (c << 8) | (b << 7) | (c << 3) | (b << 2) | (c << 1) | b; break;
    case 4: factor = 22; bigB = (d << 8) | (c << 7) | (b << 6) | (d << 2) | (c << 1) | b; break;
    case 5: factor = 11; bigB = (e << 8) | (d << 7) | (c << 6) | (b << 5) | (e << 1) | d; break;
    case 6: factor = 5; bigB = (f << 8) | (e << 7) | (d << 6) | (c << 5) | (b << 4) | f; break;
    default: return 0;
    }
    const unsigned bigA = a ? 0x1FF : 0;
    unsigned t = (trit * factor + bigB) ^ bigA;
    return static_cast<std::uint8_t>((bigA & 0x80) | (t >> 2));
}

std::uint8_t UastcDecoder::unquantizeQuintEndpoint(unsigned quint, unsigned value, unsigned bits) {
    const unsigned a = value & 1, b = (value >> 1) & 1, c = (value >> 2) & 1, d = (value >> 3) & 1,
                   e = (value >> 4) & 1;
    unsigned bigB = 0, factor = 0;
    switch (bits) {
    case 1: factor = 113; break;
    case 2: factor = 54; bigB = (b << 8) | (b << 3) | (b << 2); break;
    case 3: factor = 26; bigB = (c << 8) | (b << 7) | (c << 2) | (b << 1) | c; break;
    case 4: factor = 13; bigB = (d << 8) | (c << 7) | (b << 6) | (d << 1) | c; break;
    case 5: factor = 6; bigB = (e << 8) | (d << 7) | (c << 6) | (b << 5) | e; break;
    default: return 0;
    }
    const unsigned bigA = a ? 0x1FF : 0;
    unsigned t = (quint * factor + bigB) ^ bigA;
    return static_cast<std::uint8_t>((bigA & 0x80) | (t >> 2));
}

bool UastcDecoder::decodeBlock(const std::uint8_t* block, bool srgb, std::uint8_t pixels[64]) {
    static constexpr auto kAnchors2 = [] {
        std::array<std::uint16_t, 30> masks{};
        for (std::size_t i = 0; i < masks.size(); ++i) masks[i] = anchorMask(kPatterns2[i]);
        return masks;
    }();
    static constexpr auto kAnchors3 = [] {
        std::array<std::uint16_t, 11> masks{};
        for (std::size_t i = 0; i < masks.size(); ++i) masks[i] = anchorMask(kPatterns3[i]);
        return masks;
    }();
    static constexpr auto kAnchors7 = [] {
        std::array<std::uint16_t, 19> masks{};
        for (std::size_t i = 0; i < masks.size(); ++i) masks[i] = anchorMask(kPatterns7[i]);
        return masks;
    }();

    BlockBits bits(block);
    const unsigned low7 = block[0] & 0x7F;
    const int modeIndex = kModeLookup.mode[low7];
    if (modeIndex < 0 || modeIndex >= kModeCount) {
        fillError(pixels);
        return false;
    }
    bits.skip(kModeLookup.length[low7]);

    if (modeIndex == kSolidMode) {
        std::uint8_t rgba[4];
        for (auto& channel : rgba) channel = static_cast<std::uint8_t>(bits.read(8));
        for (int i = 0; i < 16; ++i) std::memcpy(pixels + i * 4, rgba, 4);
        return true;
    }

    const Mode& mode = kModes[static_cast<std::size_t>(modeIndex)];
    // Transcoding hints that a direct decode does not need.
    bits.skip(1 + (mode.bc1Hint1 ? 1 : 0) + 1 + 1 + 3 + 3 + (mode.etcBaseHint ? 5 : 0) + (mode.etc2Hints ? 8 : 0));

    const Pattern* pattern = nullptr;
    std::uint16_t anchors = 1;
    if (mode.patternBits != 0) {
        const unsigned index = bits.read(mode.patternBits);
        if (modeIndex == 3) {
            if (index >= kPatterns3.size()) { fillError(pixels); return false; }
            pattern = &kPatterns3[index];
            anchors = kAnchors3[index];
        } else if (modeIndex == 7) {
            if (index >= kPatterns7.size()) { fillError(pixels); return false; }
            pattern = &kPatterns7[index];
            anchors = kAnchors7[index];
        } else {
            if (index >= kPatterns2.size()) { fillError(pixels); return false; }
            pattern = &kPatterns2[index];
            anchors = kAnchors2[index];
        }
    }
    unsigned componentSelect = 3;  // mode 17's second plane is alpha
    if (mode.componentSelect) componentSelect = bits.read(2);

    const unsigned valuesPerSubset = mode.channels == Channels::rgb ? 6 : (mode.channels == Channels::rgba ? 8 : 4);
    const unsigned valueCount = valuesPerSubset * mode.subsets;

    // Trits come five to a byte-sized field, quints three to a 7-bit field; the last field
    // holds only as many digits as remain.
    std::array<std::uint8_t, 18> digits{};
    if (mode.packing == Packing::trits) {
        for (unsigned first = 0; first < valueCount; first += 5) {
            const unsigned count = std::min(5u, valueCount - first);
            static constexpr unsigned kTritBits[6] = {0, 2, 4, 5, 7, 8};
            unsigned packed = bits.read(kTritBits[count]);
            for (unsigned i = 0; i < count; ++i) {
                digits[first + i] = static_cast<std::uint8_t>(packed % 3);
                packed /= 3;
            }
        }
    } else if (mode.packing == Packing::quints) {
        for (unsigned first = 0; first < valueCount; first += 3) {
            const unsigned count = std::min(3u, valueCount - first);
            static constexpr unsigned kQuintBits[4] = {0, 3, 5, 7};
            unsigned packed = bits.read(kQuintBits[count]);
            for (unsigned i = 0; i < count; ++i) {
                digits[first + i] = static_cast<std::uint8_t>(packed % 5);
                packed /= 5;
            }
        }
    }

    std::array<std::uint8_t, 18> values{};
    for (unsigned i = 0; i < valueCount; ++i) {
        const unsigned raw = bits.read(mode.endpointBits);
        switch (mode.packing) {
        case Packing::bits: values[i] = replicateTo8(raw, mode.endpointBits); break;
        case Packing::trits: values[i] = unquantizeTritEndpoint(digits[i], raw, mode.endpointBits); break;
        case Packing::quints: values[i] = unquantizeQuintEndpoint(digits[i], raw, mode.endpointBits); break;
        }
    }

    // Endpoints per subset as [channel][low, high], expanded to 16 bits as ASTC does.
    std::uint32_t endpoints[3][4][2];
    for (unsigned s = 0; s < mode.subsets; ++s) {
        const std::uint8_t* v = &values[s * valuesPerSubset];
        std::uint8_t e[4][2];
        switch (mode.channels) {
        case Channels::rgb:
            for (int c = 0; c < 3; ++c) { e[c][0] = v[c * 2]; e[c][1] = v[c * 2 + 1]; }
            e[3][0] = e[3][1] = 255;
            break;
        case Channels::rgba:
            for (int c = 0; c < 4; ++c) { e[c][0] = v[c * 2]; e[c][1] = v[c * 2 + 1]; }
            break;
        case Channels::la:
            for (int c = 0; c < 3; ++c) { e[c][0] = v[0]; e[c][1] = v[1]; }
            e[3][0] = v[2];
            e[3][1] = v[3];
            break;
        }
        for (int c = 0; c < 4; ++c)
            for (int h = 0; h < 2; ++h)
                endpoints[s][c][h] = (std::uint32_t{e[c][h]} << 8) | (srgb ? 0x80u : e[c][h]);
    }

    // Per texel and channel, the weight that applies: one plane, or a second for one channel.
    const auto& weightTable = kWeights[mode.weightBits];
    std::array<std::array<std::uint8_t, 4>, 16> weights;
    for (unsigned i = 0; i < 16; ++i) {
        const bool anchor = ((anchors >> i) & 1) != 0;
        const std::uint8_t w0 = weightTable[bits.read(mode.weightBits - (anchor ? 1 : 0))];
        weights[i] = {w0, w0, w0, w0};
        if (mode.dualPlane) weights[i][componentSelect] = weightTable[bits.read(mode.weightBits - (i == 0 ? 1 : 0))];
    }

    for (unsigned i = 0; i < 16; ++i) {
        const auto& endpoint = endpoints[pattern ? (*pattern)[i] : 0];
        for (unsigned c = 0; c < 4; ++c) {
            const std::uint32_t w = weights[i][c];
            pixels[i * 4 + c] =
                static_cast<std::uint8_t>(((endpoint[c][0] * (64 - w) + endpoint[c][1] * w + 32) >> 6) >> 8);
        }
    }
    return true;
}

std::size_t UastcDecoder::decodeImage(std::span<const std::uint8_t> blocks, bool srgb, std::uint8_t* rgba,
                                      std::uint32_t width, std::uint32_t height) {
    const std::uint32_t blocksX = (width + 3) / 4;
    const std::uint32_t blocksY = (height + 3) / 4;
    const std::size_t rowBytes = std::size_t{width} * 4;
    std::size_t invalid = 0;
    std::uint8_t pixels[64];
    for (std::uint32_t by = 0; by < blocksY; ++by) {
        for (std::uint32_t bx = 0; bx < blocksX; ++bx) {
            const std::size_t offset = (std::size_t{by} * blocksX + bx) * kBlockSize;
            if (offset + kBlockSize > blocks.size()) {  // the caller checks sizes first
                ++invalid;
                continue;
            }
            if (!decodeBlock(blocks.data() + offset, srgb, pixels)) ++invalid;
            const std::uint32_t x0 = bx * 4, y0 = by * 4;
            const std::uint32_t w = std::min<std::uint32_t>(4, width - x0);
            const std::uint32_t h = std::min<std::uint32_t>(4, height - y0);
            for (std::uint32_t y = 0; y < h; ++y)
                std::memcpy(rgba + (y0 + y) * rowBytes + std::size_t{x0} * 4, pixels + y * 16, w * 4);
        }
    }
    return invalid;
}

}  // namespace orvalis::ktx2detail
