#pragma once
// A canonical Huffman decoder (codes assigned as in Deflate, RFC 1951 3.2.2) for the
// BasisLZ bitstreams, whose codes arrive first bit first in LSB-first order. Built once,
// then read-only: decode() may run on several threads with their own readers.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gltf/ktx2/internal/BitReader.h"

namespace orvalis::ktx2detail {

class HuffmanDecoder {
public:
    static constexpr unsigned kMaxCodeLength = 16;

    // Builds the decoder from one code length per symbol (0 = symbol unused, at most 16).
    // Returns false for lengths above 16 or an over-subscribed set of codes. A set with
    // gaps (incomplete) is accepted; bits that match no code decode as -1.
    [[nodiscard]] bool build(std::span<const std::uint8_t> codeLengths);

    // Reads a table stored in the BasisLZ compressed form (code-length code, then run-length
    // coded lengths). Returns false on any inconsistency.
    [[nodiscard]] bool read(BitReader& reader);

    // The next symbol, or -1 when the bits match no code of the table.
    int decode(BitReader& reader) const {
        if (maxLength_ == 0) return -1;
        const std::uint32_t entry = table_[reader.peek(maxLength_)];
        const unsigned length = entry & 0xFF;
        if (length == 0) return -1;
        reader.skip(length);
        return static_cast<int>(entry >> 8);
    }

    std::uint32_t symbolCount() const { return symbolCount_; }

private:
    std::vector<std::uint32_t> table_;  // (symbol << 8) | code length, 0 for no code
    unsigned maxLength_ = 0;
    std::uint32_t symbolCount_ = 0;
};

}  // namespace orvalis::ktx2detail
