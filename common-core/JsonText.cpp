/*
 * Builds JSON string literals byte by byte, and reads back a document holding a single string
 * through simdjson's DOM parser.
 */
#include "common-core/JsonText.h"

#include <cstdint>
#include <cstdio>

#include <simdjson.h>

#include "platform/foundation/Text.h"

namespace orvalis::JsonText {

void appendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<std::uint8_t>(c);
        // Non-ASCII bytes are copied as whole UTF-8 sequences; when the length check gives 0,
        // U+FFFD is written and only that one byte is skipped, so the next byte is tried afresh.
        if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                out.append("\xEF\xBF\xBD");
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            default:
                if (byte < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    out.append(escape);
                } else {
                    out.push_back(c);
                }
        }
        ++i;
    }
    out.push_back('"');
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendQuoted(out, text);
    return out;
}

std::optional<std::string> decodeString(std::string_view json) {
    simdjson::dom::parser parser;
    // simdjson needs padding after its input, so the view is first copied into a padded buffer.
    const simdjson::padded_string padded(json);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) return std::nullopt;
    std::string_view value;
    // A valid document whose root is a number, object or other non-string gives none.
    if (root.get_string().get(value) != simdjson::SUCCESS) return std::nullopt;
    return std::string(value);
}

}  // namespace orvalis::JsonText
