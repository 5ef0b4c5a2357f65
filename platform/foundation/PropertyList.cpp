#include "platform/foundation/PropertyList.h"

#include <cstdlib>
#include <memory>

#include <plist/plist.h>

#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyListReading.h"
#include "platform/foundation/Text.h"

namespace orvalis {
namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Frees what libplist hands out with malloc.
struct CFree {
    void operator()(void* memory) const { std::free(memory); }
};

std::string describePath(const std::string& where) {
    return where.empty() ? "the top level" : utf8Lossy(where);
}

// libplist takes C strings and recodes non-ASCII text to UTF-16 assuming UTF-8: a NUL would
// cut the text short and ill-formed bytes would be stored as other text (or make the file
// unreadable), so such text is refused before anything is written.
Status checkStorableText(const std::string& text, const std::string& where, const char* what) {
    if (text.find('\0') != std::string::npos)
        return fail(propertyListError(kPropertyListNotEncoded, std::string("The ") + what + " at " +
                                                                   describePath(where) +
                                                                   " holds a NUL character and cannot be stored."));
    if (!isValidUtf8(text))
        return fail(propertyListError(kPropertyListNotEncoded,
                                      std::string("The ") + what + " “" + utf8Lossy(text) + "” at " +
                                          describePath(where) + " is not valid UTF-8 text and cannot be stored."));
    return {};
}

Status checkStorable(const PropertyList& value, const std::string& where) {
    if (const auto* text = value.asString()) return checkStorableText(*text, where, "text");
    if (const auto* dict = value.asDictionary()) {
        for (const auto& [key, item] : *dict) {
            if (auto ok = checkStorableText(key, where + "/" + key, "key"); !ok) return ok;
            if (auto ok = checkStorable(item, where + "/" + key); !ok) return ok;
        }
    } else if (const auto* array = value.asArray()) {
        for (std::size_t i = 0; i < array->size(); ++i)
            if (auto ok = checkStorable((*array)[i], where + "/" + std::to_string(i)); !ok) return ok;
    }
    return {};
}

// Builds a libplist tree; null only when libplist runs out of memory.
plist_t toNode(const PropertyList& value) {
    switch (value.type()) {
    case PropertyList::Type::Dictionary: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, item] : *value.asDictionary()) {
            plist_t child = toNode(item);
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, key.c_str(), child);
        }
        return dict;
    }
    case PropertyList::Type::Array: {
        plist_t array = plist_new_array();
        for (const auto& item : *value.asArray()) {
            plist_t child = toNode(item);
            if (!child) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    case PropertyList::Type::String:
        return plist_new_string(value.asString()->c_str());
    case PropertyList::Type::Data: {
        const auto& data = *value.asData();
        return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case PropertyList::Type::Integer:
        // libplist keeps integers as 64-bit patterns; negative values come back intact.
        return plist_new_uint(static_cast<std::uint64_t>(*value.asInteger()));
    case PropertyList::Type::Real:
        return plist_new_real(*value.asReal());
    case PropertyList::Type::Boolean:
        return plist_new_bool(*value.asBool() ? 1 : 0);
    }
    return nullptr;
}

}  // namespace

std::optional<std::int64_t> PropertyList::asInteger() const {
    if (const auto* number = std::get_if<std::int64_t>(&value_)) return *number;
    return std::nullopt;
}

std::optional<double> PropertyList::asReal() const {
    if (const auto* number = std::get_if<double>(&value_)) return *number;
    return std::nullopt;
}

std::optional<bool> PropertyList::asBool() const {
    if (const auto* flag = std::get_if<bool>(&value_)) return *flag;
    return std::nullopt;
}

const char* propertyListTypeName(PropertyList::Type type) {
    switch (type) {
    case PropertyList::Type::Dictionary: return "dictionary";
    case PropertyList::Type::Array: return "array";
    case PropertyList::Type::String: return "string";
    case PropertyList::Type::Data: return "data";
    case PropertyList::Type::Integer: return "integer";
    case PropertyList::Type::Real: return "real";
    case PropertyList::Type::Boolean: return "boolean";
    }
    return "unknown";
}

Result<std::vector<std::uint8_t>> encodeBinaryPropertyList(const PropertyList& value) {
    if (auto storable = checkStorable(value, ""); !storable) return fail(storable.error());
    PlistPtr root(toNode(value));
    if (!root)
        return fail(
            propertyListError(kPropertyListNotEncoded, "The property list could not be encoded: out of memory."));
    char* raw = nullptr;  // libplist 2.2 expects a null output pointer
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &raw, &length);
    std::unique_ptr<char, CFree> bytes(raw);
    if (!raw || length == 0)
        return fail(propertyListError(kPropertyListNotEncoded, "The property list could not be encoded as bplist00."));
    return std::vector<std::uint8_t>(raw, raw + length);
}

// Reading is ours, not libplist's: libplist's parsers take forms that its own accessors then
// abort on (a key holding U+0000, lengths of 16 or 32 bytes), and a scan in front of them
// cannot follow every form they take. Our readers refuse whatever they do not expect, as an
// Error; libplist only writes, and only our own values.
Result<PropertyList> decodePropertyList(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return fail(propertyListError(kPropertyListDamaged, "The data is empty, not a property list."));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("bplist00")) return readBinaryPropertyList(bytes);
    // Anything that is not bplist00 must be XML text.
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text[start] != '<')
        return fail(propertyListError(kPropertyListDamaged,
                                      "The data is neither a binary (bplist00) nor an XML property list."));
    if (text.find('\0') != std::string_view::npos)
        return fail(propertyListError(kPropertyListDamaged, "The XML property list holds a NUL byte."));
    return readXmlPropertyList(text);
}

Result<std::vector<std::uint8_t>> readPropertyListFile(const std::string& path) {
    // One byte past the limit tells a file that is too large, also one that reports no size.
    auto bytes = readFilePrefix(path, kPropertyListFileSizeLimit + 1);
    if (!bytes) return fail(bytes.error());
    if (bytes->size() > kPropertyListFileSizeLimit)
        return fail(propertyListError(kPropertyListDamaged, "The property list “" + path + "” is larger than " +
                                                                std::to_string(kPropertyListFileSizeLimit >> 20) +
                                                                " MB; it is taken as damaged."));
    return std::move(*bytes);
}

}  // namespace orvalis
