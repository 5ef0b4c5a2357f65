/*
 * Builds canonical Huffman decoding tables for the BasisLZ bitstreams. read() parses a code-length
 * description (a symbol count, the sizes of up to 21 code-length codes, then run-length-coded
 * lengths) and hands the lengths to build(). build() fills a lookup table indexed by the next
 * maxLength bits in stored order, each entry holding the symbol shifted left by 8 together with
 * its code length. A length of 0 marks an unused symbol.
 */
#include "platform/gltf/ktx2/internal/HuffmanDecoder.h"

#include <array>

namespace orvalis::ktx2detail {

namespace {

// The order in which the code-length code sizes are stored, most likely used first.
constexpr std::array<std::uint8_t, 21> kCodeLengthOrder = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5,
                                                            11, 4, 12, 3, 13, 2, 14, 1, 15, 16};
// The symbol count is a 14-bit field, and 0 is rejected.
constexpr std::uint32_t kMaxSymbols = 16383;

// Codes are read lowest bit first, so canonical codes are reversed before indexing: code 110 of
// length 3 becomes 011.
std::uint32_t reverseBits(std::uint32_t code, unsigned length) {
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

}  // namespace

bool HuffmanDecoder::build(std::span<const std::uint8_t> codeLengths) {
    table_.clear();
    maxLength_ = 0;
    symbolCount_ = static_cast<std::uint32_t>(codeLengths.size());

    std::array<std::uint32_t, kMaxCodeLength + 1> lengthCount{};
    for (const auto length : codeLengths) {
        if (length > kMaxCodeLength) return false;
        ++lengthCount[length];
        if (length > maxLength_) maxLength_ = length;
    }
    // With all lengths zero the table stays empty, and every decode fails.
    if (maxLength_ == 0) return true;  // an empty table: every decode fails

    // Kraft sum: more codes of a length than the tree has room for cannot be decoded.
    std::int64_t room = 1;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        // Room doubles at each length; lengths {1, 1, 1} leave 2 - 3 < 0 and are rejected.
        room = room * 2 - lengthCount[length];
        if (room < 0) return false;
    }

    std::array<std::uint32_t, kMaxCodeLength + 2> nextCode{};
    std::uint32_t code = 0;
    // Zeroed so unused symbols do not shift the first code of length 1.
    lengthCount[0] = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        code = (code + lengthCount[length - 1]) << 1;
        nextCode[length] = code;
    }

    table_.assign(std::size_t{1} << maxLength_, 0);
    for (std::uint32_t symbol = 0; symbol < codeLengths.size(); ++symbol) {
        const unsigned length = codeLengths[symbol];
        if (length == 0) continue;
        const std::uint32_t reversed = reverseBits(nextCode[length]++, length);
        const std::uint32_t entry = (symbol << 8) | length;
        // Every table slot whose low `length` bits equal the reversed code decodes to this symbol:
        // length 2, maxLength 4 and reversed 1 fill slots 1, 5, 9 and 13.
        for (std::uint32_t index = reversed; index < table_.size(); index += (1u << length))
            table_[index] = entry;
    }
    return true;
}

bool HuffmanDecoder::read(BitReader& reader) {
    const std::uint32_t usedSymbols = reader.read(14);
    if (usedSymbols == 0 || usedSymbols > kMaxSymbols) return false;
    const std::uint32_t codeLengthCodes = reader.read(5);
    if (codeLengthCodes == 0 || codeLengthCodes > kCodeLengthOrder.size()) return false;

    std::array<std::uint8_t, 21> codeLengthSizes{};
    for (std::uint32_t i = 0; i < codeLengthCodes; ++i)
        codeLengthSizes[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(reader.read(3));
    HuffmanDecoder lengthDecoder;
    if (!lengthDecoder.build(codeLengthSizes)) return false;

    std::vector<std::uint8_t> lengths(usedSymbols, 0);
    std::uint32_t filled = 0;
    while (filled < usedSymbols) {
        if (reader.overrun()) return false;
        const int symbol = lengthDecoder.decode(reader);
        if (symbol < 0) return false;
        // 0..16 are literal lengths; 17 gives 3-10 zeros, 18 gives 11-138 zeros, 19 repeats the
        // previous non-zero length 3-6 times and 20 repeats it 7-134 times.
        if (symbol <= 16) {
            lengths[filled++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint32_t run = 0;
        std::uint8_t value = 0;
        switch (symbol) {
        case 17: run = reader.read(3) + 3; break;
        case 18: run = reader.read(7) + 11; break;
        case 19:
        case 20:
            if (filled == 0 || lengths[filled - 1] == 0) return false;
            value = lengths[filled - 1];
            run = symbol == 19 ? reader.read(2) + 3 : reader.read(7) + 7;
            break;
        default: return false;
        }
        // A run may not spill past the declared symbol count.
        if (run > usedSymbols - filled) return false;
        for (std::uint32_t i = 0; i < run; ++i) lengths[filled++] = value;
    }
    if (reader.overrun()) return false;
    return build(lengths);
}

}  // namespace orvalis::ktx2detail
