#pragma once
// Property-list values (dictionary, array, string, data, integer, real, boolean) and their
// binary coding ("bplist00"; written through libplist, read by our own reader). Decoding
// also accepts XML property lists. Plain values; thread-safe.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Error.h"

namespace orvalis {

// The error domain of the property-list layer.
inline constexpr const char* kPropertyListErrorDomain = "PropertyList";

// Codes of kPropertyListErrorDomain.
enum PropertyListErrorCode : int {
    kPropertyListDamaged = 1,           // the bytes are not a property list or are damaged
    kPropertyListUnsupportedValue = 2,  // a value of a kind this layer does not carry (date, uid, set, null)
    kPropertyListNotEncoded = 3,        // encoding failed
    kPropertyListValueMismatch = 4,     // a value is missing or of another type than its reader expects
};

class PropertyList {
public:
    using Dictionary = std::map<std::string, PropertyList>;
    using Array = std::vector<PropertyList>;
    using Data = std::vector<std::uint8_t>;
    enum class Type { Dictionary, Array, String, Data, Integer, Real, Boolean };

    // An empty dictionary.
    PropertyList() : value_(Dictionary{}) {}
    PropertyList(Dictionary value) : value_(std::move(value)) {}
    PropertyList(Array value) : value_(std::move(value)) {}
    static PropertyList fromString(std::string value) { return PropertyList(Value(std::move(value))); }
    static PropertyList fromData(Data value) { return PropertyList(Value(std::move(value))); }
    static PropertyList fromInteger(std::int64_t value) { return PropertyList(Value(value)); }
    static PropertyList fromReal(double value) { return PropertyList(Value(value)); }
    static PropertyList fromBool(bool value) { return PropertyList(Value(value)); }

    Type type() const { return static_cast<Type>(value_.index()); }

    // Each accessor gives none (null) when the value is of another type.
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&value_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const Data* asData() const { return std::get_if<Data>(&value_); }
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asReal() const;
    std::optional<bool> asBool() const;

    friend bool operator==(const PropertyList&, const PropertyList&) = default;

private:
    // The order of the alternatives follows `Type`.
    using Value = std::variant<Dictionary, Array, std::string, Data, std::int64_t, double, bool>;
    explicit PropertyList(Value value) : value_(std::move(value)) {}
    Value value_;
};

// A readable name of a type for messages ("dictionary", "string", ...).
const char* propertyListTypeName(PropertyList::Type type);

// Encodes as a binary property list (version 1.0, "bplist00"). Fails (code 3) when a key or
// a text holds a NUL or is not well-formed UTF-8: it would not read back the same.
[[nodiscard]] Result<std::vector<std::uint8_t>> encodeBinaryPropertyList(const PropertyList& value);
// Decodes a binary or XML property list, whatever the bytes: never asserts or aborts. Fails
// (code 1) on empty, truncated or damaged input (also keys and texts with a NUL or ill-formed
// UTF-8 or UTF-16, a key twice in one dictionary, integers beyond 64 bits, nesting deeper
// than 512, and binary lists whose shared values would expand far beyond their size) and
// (code 2) on dates, uids, sets and nulls, naming what is wrong and where.
[[nodiscard]] Result<PropertyList> decodePropertyList(std::span<const std::uint8_t> bytes);

// The largest property-list file read. Settings, bookmarks and manifests stay far below it;
// a larger file is taken as damaged, and is never read whole.
inline constexpr std::size_t kPropertyListFileSizeLimit = 8 * 1024 * 1024;

// The bytes of a property-list file: the errors of readFile, or code 1 when the file is
// larger than kPropertyListFileSizeLimit.
[[nodiscard]] Result<std::vector<std::uint8_t>> readPropertyListFile(const std::string& path);

}  // namespace orvalis
