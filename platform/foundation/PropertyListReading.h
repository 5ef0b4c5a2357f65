#pragma once
// Internal to the foundation library: the two property-list readers behind
// decodePropertyList and what they share. Each reader takes any bytes and refuses, as an
// Error of kPropertyListErrorDomain, whatever it does not expect; none asserts or aborts.
// Thread-safe (no shared state).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace orvalis {

// Reads a "bplist00" list (the caller has checked the header).
[[nodiscard]] Result<PropertyList> readBinaryPropertyList(std::span<const std::uint8_t> bytes);
// Reads an XML property list: a document without NUL bytes whose first markup is `<`.
[[nodiscard]] Result<PropertyList> readXmlPropertyList(std::string_view text);

// How deeply arrays and dictionaries may nest. Our own files never come near it; it keeps
// the readers' recursion far from the end of a thread's stack.
inline constexpr int kPropertyListMaxNesting = 512;

// Where a value lies in the tree being read ("/bookmarks/3/path"): a stack of steps that is
// spelled out only for a message. A key step refers to text the reader keeps until it
// leaves the step.
class PropertyListPath {
public:
    void enterKey(std::string_view key) { steps_.push_back({key, 0, true}); }
    void enterIndex(std::size_t index) { steps_.push_back({{}, index, false}); }
    void leave() { steps_.pop_back(); }
    // "the top level", or the path with each key as readable UTF-8.
    std::string described() const;

private:
    struct Step {
        std::string_view key;
        std::size_t index;
        bool isKey;
    };
    std::vector<Step> steps_;
};

// Appends a code point of at most U+10FFFF as UTF-8. A surrogate gives ill-formed UTF-8,
// which checkReadText refuses.
void appendUtf8(std::string& text, std::uint32_t codePoint);

Error propertyListError(PropertyListErrorCode code, std::string message);
// Text read back must be what could have been stored: no NUL, well-formed UTF-8. `what` is
// "key" or "text"; fails with code kPropertyListDamaged.
[[nodiscard]] Status checkReadText(std::string_view text, const PropertyListPath& where, const char* what);
// A value of a kind the format knows but PropertyList does not carry ("date", "uid").
Error unsupportedPropertyListValue(const char* kind, const PropertyListPath& where);
Error propertyListNestsTooDeeply(const PropertyListPath& where);
// Adds `key` with an empty value to `dict`, a dictionary being read at `where`, and gives
// its entry; fails (code kPropertyListDamaged) when the key is there already.
[[nodiscard]] Result<PropertyList::Dictionary::iterator> addPropertyListKey(PropertyList::Dictionary& dict,
                                                                          std::string key,
                                                                          const PropertyListPath& where);

}  // namespace orvalis
