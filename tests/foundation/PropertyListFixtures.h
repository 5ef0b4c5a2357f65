#pragma once
// Binary property lists built byte by byte, for the tests of the reader and of its callers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalis::test {

using namespace std::string_literals;

// A bplist00 file of `objects`, each given as its bytes, in that order: an offset table and
// references of `width` bytes (1 unless the fixture needs more), then the trailer.
inline std::string binaryList(const std::vector<std::string>& objects, std::uint64_t top = 0, unsigned width = 1) {
    const auto bigEndian = [](std::uint64_t value, unsigned size) {
        std::string bytes(size, '\0');
        for (unsigned i = 0; i < size; ++i) bytes[size - 1 - i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    std::string bytes = "bplist00", offsets;
    for (const auto& object : objects) {
        offsets += bigEndian(bytes.size(), width);
        bytes += object;
    }
    const std::uint64_t table = bytes.size();
    return bytes + offsets + std::string(6, '\0') + static_cast<char>(width) + static_cast<char>(width) +
           bigEndian(objects.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
}

// Trailer bytes, counted from the end of the file: the offset size, the reference size and
// the last bytes of the object count, the top object and the offset table's place.
constexpr std::size_t kOffsetSizeByte = 26, kRefSizeByte = 25, kCountByte = 17, kTopByte = 9, kTableByte = 1;

// `list` with the trailer byte at `fromEnd` (counted from the end, 1 = the last) set to `value`.
inline std::string withTrailerByte(std::string list, std::size_t fromEnd, char value) {
    list[list.size() - fromEnd] = value;
    return list;
}

// An object's marker with a count written as the integer object that follows: `type` in
// the high four bits, the count as a big-endian integer of 2^exponent bytes.
inline std::string counted(std::uint8_t type, unsigned exponent, std::uint64_t count) {
    std::string bytes{static_cast<char>(type << 4 | 0x0F), static_cast<char>(0x10 | exponent)};
    for (unsigned shift = 8 * ((1u << exponent) - 1) + 8; shift > 0;) {
        shift -= 8;
        bytes += static_cast<char>(shift < 64 ? count >> shift : 0);
    }
    return bytes;
}

// The dictionary {"a\0": "x"} with the key's length written as an integer of 2^exponent
// bytes (16 bytes: a 70-byte file): the form that once aborted every program reading it.
inline std::string nulKeyWithWideLength(unsigned exponent) {
    return binaryList({"\xD1\x01\x02", counted(0x6, exponent, 2) + "\x00"s "a\x00\x00"s, "\x51x"});
}

}  // namespace orvalis::test
