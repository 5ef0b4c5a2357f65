#pragma once
// The one Base64 codec of the project: standard alphabet with "=" padding.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

std::string base64Encode(std::span<const std::uint8_t> bytes);
// Strict: length a multiple of 4, only the standard alphabet, padding only at the end,
// no white space. None for anything else.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);
// Decodes into `out` (resized); false on malformed input. For large payloads that the
// caller wants to place itself.
bool base64DecodeInto(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace orvalis
