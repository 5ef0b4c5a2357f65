#pragma once
// Lower-case hexadecimal SHA-256 digests (64 characters, two digits per digest byte), the
// form in which cache keys and image hashes are kept. Thread-safe (no shared state).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvalis::HexDigest {

std::string sha256(std::span<const std::uint8_t> bytes);
// The digest of the text's bytes as they stand (UTF-8 in this system).
std::string sha256(std::string_view text);

}  // namespace orvalis::HexDigest
