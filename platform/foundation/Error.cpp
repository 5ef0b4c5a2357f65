#include "platform/foundation/Error.h"

#include <cstring>

namespace orvalis {

const Error& cancellationError() {
    // Never destroyed: a cancelled load on a background thread may still return it while the
    // process exits.
    static const Error* error = new Error{"Swift.CancellationError", 1, "The operation was cancelled."};
    return *error;
}

bool isCancellation(const Error& error) { return error == cancellationError(); }

Error fileSystemError(int errnoValue, const std::string& path, const char* operation) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return Error{"NSPOSIXErrorDomain", errnoValue,
                 "The file \u201c" + name + "\u201d couldn\u2019t be " + operation + ": " +
                     std::strerror(errnoValue)};
}

}  // namespace orvalis
