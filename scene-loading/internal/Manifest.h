#pragma once
// The record of the shared folder-authorization manifest: the boot session in which the
// tokens were issued and the token of each authorized folder. Plain value; thread-safe.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orvalis {

struct Manifest {
    std::string bootSession;
    // Standardized folder path (no trailing slash) -> sandbox read-extension token.
    std::map<std::string, std::string> tokens;

    // A binary property list: a dictionary with exactly "bootSession" and "tokens".
    [[nodiscard]] Result<std::vector<std::uint8_t>> encode() const;
    // Fails when the bytes are no property list, or "bootSession" or "tokens" is missing or
    // of another type (a token that is not a string included); other keys are ignored.
    [[nodiscard]] static Result<Manifest> decode(std::span<const std::uint8_t> bytes);

    friend bool operator==(const Manifest&, const Manifest&) = default;
};

}  // namespace orvalis
