#pragma once
// Error codes of the KTX2 reader and its Basis Universal transcoders (domain "KTX2").
// Plain constants; thread-safe.

#include <string>

#include "platform/foundation/Error.h"

namespace orvalis {

inline constexpr const char* kKtx2ErrorDomain = "KTX2";

enum class Ktx2ErrorCode : int {
    truncated = 1,           // the data ends before a structure that it declares
    badHeader = 2,           // wrong identifier or impossible header fields
    badLevelIndex = 3,       // a level lies outside the file or has the wrong size
    badDescriptor = 4,       // the data format descriptor is malformed or contradicts the header
    unsupported = 5,         // valid KTX2 that this reader does not handle (cube maps, arrays, ...)
    badSupercompression = 6, // Zstandard data that does not inflate to the declared size
    corruptBasisData = 7,    // BasisLZ global data or slice bitstreams that cannot be decoded
    wrongState = 8,          // an operation asked of a texture in the wrong form
};

inline Error ktx2Error(Ktx2ErrorCode code, std::string message) {
    return Error{kKtx2ErrorDomain, static_cast<int>(code), "KTX2: " + std::move(message)};
}

}  // namespace orvalis
