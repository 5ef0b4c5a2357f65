#pragma once
// Small JSON text helpers shared by the value types of this folder. Thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace orvalis::JsonText {

// `text` as a JSON string literal with its quotes. Control characters, quotes and
// backslashes are escaped; byte sequences that are not UTF-8 become U+FFFD, so the
// result is always valid JSON.
std::string quoted(std::string_view text);
// Appends `quoted(text)` to `out`.
void appendQuoted(std::string& out, std::string_view text);
// The value of a JSON document that is one string; none for any other document.
std::optional<std::string> decodeString(std::string_view json);

}  // namespace orvalis::JsonText
