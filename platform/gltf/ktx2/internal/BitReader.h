#pragma once
// Reads a byte span as a stream of bits, least-significant bit of each byte first, the
// order of the Basis Universal bitstreams. Reading past the end yields zero bits and
// marks the reader as overrun, so that a decoder checks once per unit of work instead of
// on every read. Use on one thread at a time.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvalis::ktx2detail {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

    // The next `count` bits (count <= 32) as an unsigned value, first bit in bit 0.
    std::uint32_t read(unsigned count) {
        if (count == 0) return 0;
        refill();
        const auto value = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
        consume(count);
        return value;
    }
    // The next `count` bits (count <= 32) without consuming them.
    std::uint32_t peek(unsigned count) {
        refill();
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
    }
    void skip(unsigned count) {
        refill();
        consume(count);
    }
    // True once a read went past the last byte.
    bool overrun() const { return consumedBits_ > static_cast<std::uint64_t>(size_) * 8; }

private:
    void refill() {
        while (bufferedBits_ <= 56) {
            const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
            ++next_;
            buffer_ |= byte << bufferedBits_;
            bufferedBits_ += 8;
        }
    }
    void consume(unsigned count) {
        buffer_ >>= count;
        bufferedBits_ -= count;
        consumedBits_ += count;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;
    unsigned bufferedBits_ = 0;
    std::uint64_t consumedBits_ = 0;
};

}  // namespace orvalis::ktx2detail
