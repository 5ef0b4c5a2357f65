#include "platform/foundation/Text.h"

#include <cstdint>

namespace orvalis {

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLowercase(c);
    return out;
}

bool hasPrefixIgnoringAsciiCase(std::string_view text, std::string_view lowercasePrefix) {
    if (text.size() < lowercasePrefix.size()) return false;
    for (std::size_t i = 0; i < lowercasePrefix.size(); ++i)
        if (asciiLowercase(text[i]) != lowercasePrefix[i]) return false;
    return true;
}

namespace {

// The sequence that starts at `text[i]`: its length when it is well-formed; otherwise the
// length of its maximal subpart (the longest start of a well-formed sequence, at least one
// byte), which a lossy decoder replaces by one U+FFFD.
struct Utf8Scan {
    std::size_t length;
    bool wellFormed;
};

Utf8Scan scanUtf8(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) return {1, true};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) return {k, false};
        const std::uint8_t allowedLow = k == 1 ? low : 0x80;
        const std::uint8_t allowedHigh = k == 1 ? high : 0xBF;
        if (byte(i + k) < allowedLow || byte(i + k) > allowedHigh) return {k, false};
    }
    return {length, true};
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const Utf8Scan scan = scanUtf8(text, i);
    return scan.wellFormed ? scan.length : 0;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string utf8Lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Scan scan = scanUtf8(bytes, i);
        if (scan.wellFormed) {
            text.append(bytes, i, scan.length);
        } else {
            text += "\xEF\xBF\xBD";
        }
        i += scan.length;
    }
    return text;
}

}  // namespace orvalis
