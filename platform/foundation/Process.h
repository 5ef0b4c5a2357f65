#pragma once
// Running a tool to its end: the child's standard output goes to /dev/null, its standard
// error is collected through a pipe, read to end of file before the child is waited for
// (so a child that writes much to standard error never blocks on a full pipe).
// Thread-safe: each call owns its child; the calling thread blocks until the child exits.

#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orvalis {

struct ProcessOutcome {
    enum class Termination { exit, signal };
    Termination termination = Termination::exit;
    // The exit status, or the signal number when a signal ended the child.
    int status = 0;
    // Everything the child wrote to standard error.
    std::string standardError;

    bool succeeded() const { return termination == Termination::exit && status == 0; }
};

// Error domain of a child that could not be started; the code is the errno value.
inline constexpr const char* kProcessLaunchErrorDomain = "NSPOSIXErrorDomain";

// Starts `executable` (an absolute path, not searched in PATH) with `arguments` as its
// argv[1...] and no shell. Fails only when the child cannot be started (a missing tool, no
// permission): the launch error as the system reported it.
[[nodiscard]] Result<ProcessOutcome> runProcess(const std::string& executable,
                                                const std::vector<std::string>& arguments);

}  // namespace orvalis
