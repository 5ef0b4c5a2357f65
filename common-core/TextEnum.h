#pragma once
// Shared behaviour of the text-valued enumerations of this folder: construction from a raw
// text, the list of all cases, and JSON coding as a single string holding the raw text.
// An enumeration takes part by specialising `TextEnumCases` with its cases in order and
// by offering `rawValue(E)` beside its declaration. Thread-safe (no shared state).

#include <optional>
#include <string>
#include <string_view>

#include "common-core/JsonText.h"

namespace orvalis {

template <class E>
struct TextEnumCases;  // static constexpr std::array<E, N> all;

// The case whose raw text is exactly `raw` (case-sensitive); none for any other text.
// A case whose raw text is empty (an unset setting) matches nothing.
template <class E>
std::optional<E> fromRawValue(std::string_view raw) {
    for (const E value : TextEnumCases<E>::all) {
        const auto text = rawValue(value);
        if (!std::string_view(text).empty() && std::string_view(text) == raw) return value;
    }
    return std::nullopt;
}

template <class E>
constexpr auto allCases() {
    return TextEnumCases<E>::all;
}

// The JSON form: one string, the raw text (`"wide"`).
template <class E>
std::string encodeJSON(E value) {
    return JsonText::quoted(rawValue(value));
}

// None when the document is not one string or the string names no case.
template <class E>
std::optional<E> decodeJSON(std::string_view json) {
    const auto text = JsonText::decodeString(json);
    if (!text) return std::nullopt;
    return fromRawValue<E>(*text);
}

}  // namespace orvalis
