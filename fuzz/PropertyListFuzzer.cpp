// Fuzz target: bytes read as a property list (binary or XML), as settings, bookmark and
// manifest files are. Whatever decodes must encode, and encoding what that reads back must
// give the same bytes: what the reader accepts is what the writer can store unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = orvalis::decodePropertyList({data, size});
    if (!decoded) return 0;
    auto encoded = orvalis::encodeBinaryPropertyList(*decoded);
    if (!encoded) std::abort();
    auto again = orvalis::decodePropertyList(*encoded);
    if (!again) std::abort();
    auto reencoded = orvalis::encodeBinaryPropertyList(*again);
    if (!reencoded || *reencoded != *encoded) std::abort();
    return 0;
}
