#pragma once
// Universally unique identifiers, version 4 (random), from the kernel's random source.
// Plain value; thread-safe.

#include <array>
#include <cstdint>
#include <string>

namespace orvalis {

class Uuid {
public:
    // A fresh random identifier (RFC 4122 version 4, variant 1). The kernel's random source
    // never fails for 16 bytes once the system has booted; should it fail all the same, the
    // process stops rather than hand out a predictable identifier.
    static Uuid random();

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    // Upper-case hexadecimal in 8-4-4-4-12 groups, as the platform prints identifiers.
    std::string string() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace orvalis
