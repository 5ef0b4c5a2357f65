/*
 * Makes random version 4 identifiers and formats them as text. `random` fills 16 bytes from
 * getrandom, looping over short reads and retrying EINTR, and aborts on any other error. It then
 * overwrites the version and variant bits.
 */
#include "platform/foundation/Uuid.h"

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>

namespace orvalis {

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without a random source no identifier can be unique: a broken system.
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    // The high nibble becomes 4: for example, byte 0xFF becomes 0x4F.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 32 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[bytes_[i] >> 4];
        text += kDigits[bytes_[i] & 0x0F];
    }
    return text;
}

}  // namespace orvalis
