#include "common-core/AppLog.h"

#include "platform/foundation/Bundle.h"

namespace orvalis::AppLog {

std::string subsystemFor(const std::optional<std::string>& bundleIdentifier) {
    if (bundleIdentifier && !bundleIdentifier->empty()) return *bundleIdentifier;
    return std::string(fallbackSubsystem);
}

const std::string& subsystem() {
    // A function-local static is initialised exactly once, even under concurrent calls.
    static const std::string value = subsystemFor(Bundle::main().identifier());
    return value;
}

Logger logger(std::string_view category) { return Logger(subsystem(), std::string(category)); }

}  // namespace orvalis::AppLog
