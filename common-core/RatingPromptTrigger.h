#pragma once
// The count at which the rating stores ask for a rating: 10, 25, 40, 55 ... Thread-safe.

#include <cstdint>

namespace orvalis {

constexpr bool ratingPromptTriggers(std::int64_t count) { return count >= 10 && (count - 10) % 15 == 0; }

}  // namespace orvalis
