#pragma once
// The shared container of an application group: `$XDG_DATA_HOME/<group>/` (default
// `.local/share/<group>/` under the real home), created with its parents on first request so that every
// program of the group finds the same folder. Thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace orvalis::AppGroupContainer {

// The container's path without a final "/"; none for an empty group name or one that
// is not a single path component, when no data folder can be found, or when the folder
// cannot be created.
std::optional<std::string> path(std::string_view groupIdentifier);

}  // namespace orvalis::AppGroupContainer
