#pragma once
// 128-bit universally unique identifiers. `random` draws a version 4 identifier from the
// kernel's random source. Plain values; thread-safe.

#include <array>
#include <cstdint>
#include <string>

namespace orvalis {

class Uuid {
public:
    // The nil identifier (all zero).
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A fresh version 4 (random) identifier. Blocks only while the kernel's random source
    // is not yet initialised early at boot; never fails.
    static Uuid random();

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": upper-case hexadecimal in 8-4-4-4-12 groups.
    std::string uuidString() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace orvalis
