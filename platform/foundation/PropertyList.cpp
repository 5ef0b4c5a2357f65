#include "platform/foundation/PropertyList.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <plist/plist.h>

#include "platform/foundation/Files.h"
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

Error codingError(PropertyListErrorCode code, std::string message) {
    return Error{kPropertyListErrorDomain, code, std::move(message)};
}

std::string describePath(const std::string& where) {
    return where.empty() ? "the top level" : utf8Lossy(where);
}

// libplist takes C strings and recodes non-ASCII text to UTF-16 assuming UTF-8: a NUL would
// cut the text short and ill-formed bytes would be stored as other text (or make the file
// unreadable), so such text is refused before anything is written.
Status checkStorableText(const std::string& text, const std::string& where, const char* what) {
    if (text.find('\0') != std::string::npos)
        return fail(codingError(kPropertyListNotEncoded, std::string("The ") + what + " at " + describePath(where) +
                                                             " holds a NUL character and cannot be stored."));
    if (!isValidUtf8(text))
        return fail(codingError(kPropertyListNotEncoded,
                                std::string("The ") + what + " “" + utf8Lossy(text) + "” at " + describePath(where) +
                                    " is not valid UTF-8 text and cannot be stored."));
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

// Reads `size` bytes at `at` as a big-endian number; false when they lie outside `bytes`.
bool readBigEndian(std::span<const std::uint8_t> bytes, std::uint64_t at, unsigned size, std::uint64_t& value) {
    if (size == 0 || size > 8 || at > bytes.size() || bytes.size() - at < size) return false;
    value = 0;
    for (unsigned i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
    return true;
}

// True when a UTF-16 string object of the binary list holds U+0000. libplist decodes such a
// string to one with a NUL inside and then aborts on an assertion when it is read (as a key
// it is read inside libplist itself), so these lists are refused before libplist sees them.
// Objects this scan cannot make sense of are left to libplist, which refuses them.
bool binaryListHoldsNulCharacter(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (bytes.size() < kHeader + kTrailer) return false;
    const std::size_t trailer = bytes.size() - kTrailer;
    const unsigned offsetSize = bytes[trailer + 6];
    std::uint64_t objectCount = 0, tableOffset = 0;
    if (!readBigEndian(bytes, trailer + 8, 8, objectCount) || !readBigEndian(bytes, trailer + 24, 8, tableOffset))
        return false;
    if (offsetSize == 0 || offsetSize > 8 || tableOffset > trailer || objectCount > (trailer - tableOffset) / offsetSize)
        return false;
    for (std::uint64_t i = 0; i < objectCount; ++i) {
        std::uint64_t object = 0;
        if (!readBigEndian(bytes, tableOffset + i * offsetSize, offsetSize, object) || object >= trailer) continue;
        const std::uint8_t marker = bytes[object];
        if ((marker & 0xF0) != 0x60) continue;
        std::uint64_t count = marker & 0x0F;
        std::uint64_t start = object + 1;
        if (count == 0x0F) {
            if (start >= trailer || (bytes[start] & 0xF0) != 0x10) continue;
            const unsigned countSize = 1u << (bytes[start] & 0x0F);
            if (!readBigEndian(bytes, start + 1, countSize, count)) continue;
            start += 1 + countSize;
        }
        if (start > trailer || count > (trailer - start) / 2) continue;
        for (std::uint64_t unit = 0; unit < count; ++unit)
            if (bytes[start + 2 * unit] == 0 && bytes[start + 2 * unit + 1] == 0) return true;
    }
    return false;
}

// Text read back must be what could have been stored: no NUL, well-formed UTF-8.
Status checkReadText(const char* text, std::size_t length, const std::string& where, const char* what) {
    const std::string_view view(text, length);
    if (view.find('\0') != std::string_view::npos)
        return fail(codingError(kPropertyListDamaged,
                                std::string("The property list holds a ") + what + " with a NUL character at " +
                                    describePath(where) + "."));
    if (!isValidUtf8(view))
        return fail(codingError(kPropertyListDamaged, std::string("The property list holds a ") + what +
                                                          " that is not valid UTF-8 at " + describePath(where) + "."));
    return {};
}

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
            if (auto ok = checkReadText(keyText.data(), keyText.size(), where + "/" + keyText, "key"); !ok)
                return fail(ok.error());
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
        // Not plist_get_string_val, which aborts on a NUL inside the text.
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text) length = 0;
        if (auto ok = checkReadText(text, length, where, "text"); !ok) return fail(ok.error());
        return PropertyList::fromString(std::string(text ? text : "", length));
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
    if (auto storable = checkStorable(value, ""); !storable) return fail(storable.error());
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
        if (binaryListHoldsNulCharacter(bytes))
            return fail(codingError(kPropertyListDamaged, "The binary property list (bplist00) holds a text with a NUL character."));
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
        if (std::memchr(data, '\0', bytes.size()))
            return fail(codingError(kPropertyListDamaged, "The XML property list holds a NUL byte."));
        plist_from_xml(data, length, &raw);
        if (!raw) return fail(codingError(kPropertyListDamaged, "The XML property list is damaged."));
    }
    PlistPtr root(raw);
    return fromNode(root.get(), "", 0);
}

Result<std::vector<std::uint8_t>> readPropertyListFile(const std::string& path) {
    // One byte past the limit tells a file that is too large, also one that reports no size.
    auto bytes = readFilePrefix(path, kPropertyListFileSizeLimit + 1);
    if (!bytes) return fail(bytes.error());
    if (bytes->size() > kPropertyListFileSizeLimit)
        return fail(codingError(kPropertyListDamaged, "The property list “" + path + "” is larger than " +
                                                          std::to_string(kPropertyListFileSizeLimit >> 20) +
                                                          " MB; it is taken as damaged."));
    return std::move(*bytes);
}

}  // namespace orvalis
