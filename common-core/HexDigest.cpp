/*
 * Hashes bytes with OpenSSL's one-shot SHA-256 and spells the digest in lower-case hex; the text
 * overload hashes the text's bytes unchanged.
 */
#include "common-core/HexDigest.h"

#include <openssl/sha.h>

namespace orvalis::HexDigest {

std::string sha256(std::span<const std::uint8_t> bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * SHA256_DIGEST_LENGTH);
    for (const unsigned char byte : digest) {
        // High nibble first, so byte 0xA5 becomes "a5".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::string sha256(std::string_view text) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace orvalis::HexDigest
