/*
 * Starts a tool directly by its path with posix_spawn. Its standard error goes into a pipe and its
 * standard output to /dev/null. The calling thread drains that pipe and then reaps the child into
 * a ProcessOutcome. Only failures before the child runs become errors; how the child ended is
 * reported in the outcome.
 */
#include "platform/foundation/Process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/FileDescriptor.h"

extern char** environ;

namespace orvalis {
namespace {

Error launchError(int errnoValue, const std::string& executable) {
    return Error{kProcessLaunchErrorDomain, errnoValue,
                 "The tool “" + executable + "” couldn’t be started: " + std::strerror(errnoValue)};
}

}  // namespace

Result<ProcessOutcome> runProcess(const std::string& executable,
                                  const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of the child, except the write end that dup2 installs as its
    // descriptor 2, which does not carry the flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return fail(launchError(errno, executable));
    FileDescriptor readEnd(pipeEnds[0]);
    FileDescriptor writeEnd(pipeEnds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawned != 0) return fail(launchError(spawned, executable));
    ::close(writeEnd.release());  // the child holds the only writing end now: end of file comes with its exit

    ProcessOutcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(readEnd.get(), buffer, sizeof buffer);
        if (count > 0) {
            outcome.standardError.append(buffer, static_cast<size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }

    int status = 0;
    // Waiting is retried when a signal interrupts it, so the child gets reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        outcome.termination = ProcessOutcome::Termination::signal;
        outcome.status = WTERMSIG(status);
    } else {
        // A normal exit stores its exit code; exit(2), for example, gives status 2 with
        // termination exit.
        outcome.status = WEXITSTATUS(status);
    }
    return outcome;
}

}  // namespace orvalis
