/*
 * Strips whitespace one character at a time from each end of a UTF-8 view. A character matches as
 * a single ASCII byte or as one whole byte sequence from the tables.
 */
#include "platform/foundation/TextTrim.h"

#include <array>

namespace orvalis::TextTrim {
namespace {

// UTF-8 encodings of the non-ASCII white space and line-break characters.
constexpr std::array<std::string_view, 18> kWideSpaces{
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE3\x80\x80",
};
constexpr std::string_view kMediumMathematicalSpace = "\xE2\x81\x9F";

// Space, plus the bytes from tab through carriage return (9 to 13).
bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Byte length of the whitespace character that opens `text`, or 0 when there is none.
std::size_t leadingLength(std::string_view text) {
    if (text.empty()) return 0;
    if (isAsciiSpace(text.front())) return 1;
    for (const auto space : kWideSpaces)
        if (text.substr(0, space.size()) == space) return space.size();
    if (text.substr(0, kMediumMathematicalSpace.size()) == kMediumMathematicalSpace)
        return kMediumMathematicalSpace.size();
    return 0;
}

// The mirror of leadingLength, for the character that ends `text`.
std::size_t trailingLength(std::string_view text) {
    if (text.empty()) return 0;
    if (isAsciiSpace(text.back())) return 1;
    const auto endsWith = [&](std::string_view suffix) {
        return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
    };
    for (const auto space : kWideSpaces)
        if (endsWith(space)) return space.size();
    if (endsWith(kMediumMathematicalSpace)) return kMediumMathematicalSpace.size();
    return 0;
}

}  // namespace

// Leading characters are removed first. An all-space text is emptied there, and the trailing loop
// then stops at once. E.g. " \t x\n" gives "x", still a view into the same bytes.
std::string_view trimmed(std::string_view text) {
    while (const std::size_t length = leadingLength(text)) text.remove_prefix(length);
    while (const std::size_t length = trailingLength(text)) text.remove_suffix(length);
    return text;
}

}  // namespace orvalis::TextTrim
