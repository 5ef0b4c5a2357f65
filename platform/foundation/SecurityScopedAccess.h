#pragma once
// Security-scoped access: it starts only on a URL that came from resolving a security-scoped
// bookmark with security scope, while its item is readable; on any other URL it does not
// start. Nothing is enforced on Linux: this keeps the bookkeeping honest. Thread-safe.

#include <string>

#include "platform/foundation/Url.h"

namespace orvalis {

class SecurityScopedAccess {
public:
    // True when access started; each start that succeeded wants one `stop`.
    static bool start(const Url& url);
    // Ends one started access; does nothing when none is open for `url`.
    static void stop(const Url& url);
    // True while at least one started access on `url` is open.
    static bool isAccessing(const Url& url);

    // Records that `path` came from resolving a security-scoped bookmark (Bookmark::resolve).
    static void grantResolvedPath(const std::string& path);
};

}  // namespace orvalis
