#include "platform/foundation/PropertyList.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <plist/plist.h>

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

Error codingError(PropertyListErrorCode code, std::string message) {
    return Error{kPropertyListErrorDomain, code, std::move(message)};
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

std::string describePath(const std::string& where) { return where.empty() ? "the top level" : where; }

Result<PropertyList> fromNode(plist_t node, const std::string& where, int depth) {
    // A hostile file may nest deeply; our own files never come near this.
    if (depth > 512) return fail(codingError(kPropertyListDamaged,
                                             "The property list nests too deeply at " + describePath(where) + "."));
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        PropertyList::Dictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        std::unique_ptr<void, CFree> iterOwner(iter);
        for (;;) {
            char* rawKey = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, iter, &rawKey, &child);
            std::unique_ptr<char, CFree> key(rawKey);
            if (!child) break;
            const std::string keyText = key ? key.get() : "";
            auto item = fromNode(child, where + "/" + keyText, depth + 1);
            if (!item) return fail(item.error());
            dict.insert_or_assign(keyText, std::move(*item));
        }
        return PropertyList(std::move(dict));
    }
    case PLIST_ARRAY: {
        PropertyList::Array array;
        const std::uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), where + "/" + std::to_string(i), depth + 1);
            if (!item) return fail(item.error());
            array.push_back(std::move(*item));
        }
        return PropertyList(std::move(array));
    }
    case PLIST_STRING: {
        char* raw = nullptr;
        plist_get_string_val(node, &raw);
        std::unique_ptr<char, CFree> text(raw);
        return PropertyList::fromString(text ? text.get() : "");
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        std::unique_ptr<char, CFree> bytes(raw);
        PropertyList::Data data;
        if (raw && length > 0) data.assign(raw, raw + length);
        return PropertyList::fromData(std::move(data));
    }
    case PLIST_UINT: {
        std::uint64_t number = 0;
        plist_get_uint_val(node, &number);
        return PropertyList::fromInteger(static_cast<std::int64_t>(number));
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return PropertyList::fromReal(number);
    }
    case PLIST_BOOLEAN: {
        std::uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return PropertyList::fromBool(flag != 0);
    }
    case PLIST_DATE:
        return fail(codingError(kPropertyListUnsupportedValue,
                                "The property list holds a date at " + describePath(where) +
                                    ", which is not supported."));
    case PLIST_UID:
        return fail(codingError(kPropertyListUnsupportedValue,
                                "The property list holds a uid at " + describePath(where) +
                                    ", which is not supported."));
    default:
        return fail(codingError(kPropertyListDamaged,
                                "The property list holds an unknown value at " + describePath(where) + "."));
    }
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
    PlistPtr root(toNode(value));
    if (!root) return fail(codingError(kPropertyListNotEncoded,
                                       "The property list could not be encoded: out of memory."));
    char* raw = nullptr;  // libplist 2.2 expects a null output pointer
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &raw, &length);
    std::unique_ptr<char, CFree> bytes(raw);
    if (!raw || length == 0) return fail(codingError(kPropertyListNotEncoded,
                                                     "The property list could not be encoded as bplist00."));
    return std::vector<std::uint8_t>(raw, raw + length);
}

Result<PropertyList> decodePropertyList(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return fail(codingError(kPropertyListDamaged, "The data is empty, not a property list."));
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return fail(codingError(kPropertyListDamaged, "The data is too large for a property list."));
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    plist_t raw = nullptr;
    const bool binary = plist_is_binary(data, length) != 0;
    if (binary) {
        plist_from_bin(data, length, &raw);
        if (!raw) return fail(codingError(kPropertyListDamaged,
                                          "The binary property list (bplist00) is damaged or truncated."));
    } else {
        // Anything that is not bplist00 must be XML text.
        std::size_t start = 0;
        while (start < bytes.size() && std::strchr(" \t\r\n", data[start]) && data[start] != '\0') ++start;
        if (start == bytes.size() || data[start] != '<')
            return fail(codingError(kPropertyListDamaged,
                                    "The data is neither a binary (bplist00) nor an XML property list."));
        plist_from_xml(data, length, &raw);
        if (!raw) return fail(codingError(kPropertyListDamaged, "The XML property list is damaged."));
    }
    PlistPtr root(raw);
    return fromNode(root.get(), "", 0);
}

}  // namespace orvalis
