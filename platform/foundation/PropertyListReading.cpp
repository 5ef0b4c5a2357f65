/*
 * Shared helpers for the property-list readers: encoding a code point as UTF-8, spelling out a
 * PropertyListPath, and building errors in the property-list domain whose messages name the path
 * where reading failed. checkReadText and addPropertyListKey are the checks a reader applies to
 * each key and text it reads. None of the helpers keep state between calls.
 */
#include "platform/foundation/PropertyListReading.h"

#include <algorithm>

#include "platform/foundation/Text.h"

namespace orvalis {

// One to four bytes, chosen by the code point's size; for example, U+00E9 becomes 0xC3 (0xC0 |
// 0xE9 >> 6) followed by 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& text, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | codePoint >> 6);
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | codePoint >> 12);
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // Four bytes for U+10000 and above; for example, U+1F600 gives F0 9F 98 80.
        text += static_cast<char>(0xF0 | codePoint >> 18);
        text += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string PropertyListPath::described() const {
    if (steps_.empty()) return "the top level";
    std::string path;
    // Keys and decimal indexes are joined with "/", so the key "bookmarks" followed by index 3
    // gives "/bookmarks/3". utf8Lossy keeps the message readable even when a key holds ill-formed
    // UTF-8.
    for (const Step& step : steps_) path += "/" + (step.isKey ? std::string(step.key) : std::to_string(step.index));
    return utf8Lossy(path);
}

Error propertyListError(PropertyListErrorCode code, std::string message) {
    return Error{kPropertyListErrorDomain, code, std::move(message)};
}

Status checkReadText(std::string_view text, const PropertyListPath& where, const char* what) {
    // A NUL is refused before the UTF-8 check, so that case gets its own message.
    if (text.find('\0') != std::string_view::npos)
        return fail(propertyListError(kPropertyListDamaged, std::string("The property list holds a ") + what +
                                                                " with a NUL character at " + where.described() + "."));
    // Most keys and texts are ASCII, which is valid UTF-8 without a closer look.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && !isValidUtf8(text))
        return fail(propertyListError(kPropertyListDamaged, std::string("The property list holds a ") + what +
                                                                " that is not valid UTF-8 at " + where.described() +
                                                                "."));
    return {};
}

Error unsupportedPropertyListValue(const char* kind, const PropertyListPath& where) {
    return propertyListError(kPropertyListUnsupportedValue, std::string("The property list holds a ") + kind + " at " +
                                                                where.described() + ", which is not supported.");
}

Error propertyListNestsTooDeeply(const PropertyListPath& where) {
    return propertyListError(kPropertyListDamaged, "The property list nests too deeply at " + where.described() + ".");
}

Result<PropertyList::Dictionary::iterator> addPropertyListKey(PropertyList::Dictionary& dict, std::string key,
                                                              const PropertyListPath& where) {
    // Keys usually come in order (our writer's do): the end is then the right hint.
    const std::size_t before = dict.size();
    const auto entry = dict.try_emplace(dict.end(), std::move(key));
    // try_emplace inserts nothing when the key is already present, so an unchanged size means a
    // duplicate. In that case entry points at the existing key, which the message quotes.
    if (dict.size() == before)
        return fail(propertyListError(kPropertyListDamaged, "The property list holds the key “" +
                                                                utf8Lossy(entry->first) + "” twice at " +
                                                                where.described() + "."));
    // The caller fills in the value through this iterator once it has been read. The key text it
    // refers to can also back PropertyListPath::enterKey.
    return entry;
}

}  // namespace orvalis
