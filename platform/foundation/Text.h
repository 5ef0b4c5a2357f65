#pragma once
// Byte-level text helpers: ASCII letter case, whatever the locale says, and UTF-8 checks.
// Thread-safe (pure functions).

#include <cstddef>
#include <string>
#include <string_view>

namespace orvalis {

// 'A'..'Z' become 'a'..'z'; every other byte is left as it is.
constexpr char asciiLowercase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string asciiLowercased(std::string_view text);
// True when `text` begins with `lowercasePrefix` (given in lower case), ignoring ASCII case.
bool hasPrefixIgnoringAsciiCase(std::string_view text, std::string_view lowercasePrefix);

// The length of the well-formed UTF-8 sequence that starts at `text[i]`; 0 when it is
// malformed (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);
// True when every byte sequence of `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// `bytes` as UTF-8 text: each ill-formed sequence (its maximal subpart: a letter cut short
// counts once) becomes one U+FFFD.
std::string utf8Lossy(std::string_view bytes);

}  // namespace orvalis
