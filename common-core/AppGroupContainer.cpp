/*
 * Resolves a group's shared folder under the user data home, creating it with its parents, and
 * returns the path only once that folder exists.
 */
#include "common-core/AppGroupContainer.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/SystemFolders.h"

namespace orvalis::AppGroupContainer {

std::optional<std::string> path(std::string_view groupIdentifier) {
    // Names such as "..", "a/b" or ones holding a NUL would leave or hide below the data home.
    if (groupIdentifier.empty() || groupIdentifier == "." || groupIdentifier == ".." ||
        groupIdentifier.find('/') != std::string_view::npos || groupIdentifier.find('\0') != std::string_view::npos)
        return std::nullopt;
    const auto base = SystemFolders::dataHome();
    if (!base) return std::nullopt;
    std::string container = *base + "/" + std::string(groupIdentifier);
    if (!createDirectories(container)) return std::nullopt;
    return container;
}

}  // namespace orvalis::AppGroupContainer
