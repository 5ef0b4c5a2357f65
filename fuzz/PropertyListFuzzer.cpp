// Fuzz target: bytes read as a property list (binary or XML), as settings, bookmark and
// manifest files are. Whatever decodes must encode, and what that encoding decodes to must
// be the same value: what the reader accepts, the writer stores unchanged. Give it the
// dictionary of binary markers, length integers of every size and XML markup:
//   build/fuzz/bin/fuzz_property_list -dict=fuzz/plist.dict NEW_CORPUS tests/data/fuzz/plist

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/PropertyList.h"

namespace {

using orvalis::PropertyList;

// Equality in which a real is compared by its bits (NaN equals itself).
bool sameValue(const PropertyList& a, const PropertyList& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case PropertyList::Type::Dictionary: {
        const auto &left = *a.asDictionary(), &right = *b.asDictionary();
        if (left.size() != right.size()) return false;
        for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r)
            if (l->first != r->first || !sameValue(l->second, r->second)) return false;
        return true;
    }
    case PropertyList::Type::Array: {
        const auto &left = *a.asArray(), &right = *b.asArray();
        if (left.size() != right.size()) return false;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (!sameValue(left[i], right[i])) return false;
        return true;
    }
    case PropertyList::Type::Real: {
        const double left = *a.asReal(), right = *b.asReal();
        return std::memcmp(&left, &right, sizeof left) == 0;
    }
    default:
        return a == b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = orvalis::decodePropertyList({data, size});
    if (!decoded) return 0;
    auto encoded = orvalis::encodeBinaryPropertyList(*decoded);
    if (!encoded) std::abort();
    auto again = orvalis::decodePropertyList(*encoded);
    if (!again || !sameValue(*again, *decoded)) std::abort();
    return 0;
}
