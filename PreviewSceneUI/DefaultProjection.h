#pragma once
// The projection a newly loaded scene starts with, stored as text under the user setting
// "defaultProjection". Plain values; thread-safe.

#include <array>
#include <optional>
#include <string_view>

namespace orvalis {

class UserDefaults;

enum class DefaultProjection { perspective, orthographic };

inline constexpr std::array<DefaultProjection, 2> allDefaultProjections{DefaultProjection::perspective,
                                                                        DefaultProjection::orthographic};
inline constexpr std::string_view defaultProjectionKey = "defaultProjection";

// "Perspective" or "Orthographic"; also the projection's identifier.
std::string_view rawValue(DefaultProjection projection);
// The projection whose text equals `text` exactly; none otherwise.
std::optional<DefaultProjection> defaultProjection(std::string_view text);
// True exactly when "defaultProjection" of `defaults` holds "Orthographic" now; a missing
// key or any other text (the same word in other letter case too) means perspective.
bool startsOrthographic(const UserDefaults& defaults);

}  // namespace orvalis
