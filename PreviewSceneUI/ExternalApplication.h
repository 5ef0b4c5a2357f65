#pragma once
// One application offered by the open-with menu. Plain value; thread-safe.

#include <cstdint>
#include <string>

#include "platform/foundation/Url.h"

namespace orvalis {

struct ExternalApplication {
    // The application's desktop entry file, exactly as the workspace listed it.
    Url applicationURL;
    std::string displayName;
    // The entry's Icon= (a theme icon name or a path, possibly empty): the desktop layer
    // draws it at 18 x 18 points, or a generic icon when the theme has none.
    std::string iconName;
    // The position of the application in the workspace's list, counting every listed entry
    // (skipped ones too) from 0.
    std::int64_t systemOrder = 0;

    // The entry file's path with links resolved, standardized: the identity the menu uses.
    std::string id() const;
};

}  // namespace orvalis
