#pragma once
// Trimming of white space and line breaks at both ends of a UTF-8 text: the ASCII ones
// and the Unicode space separators, NEL and the line and paragraph separators.
// Thread-safe.

#include <string_view>

namespace orvalis::TextTrim {

// `text` without white space and line breaks at either end (a view into `text`).
std::string_view trimmed(std::string_view text);

}  // namespace orvalis::TextTrim
