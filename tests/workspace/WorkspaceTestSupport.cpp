/*
 * Helpers for the workspace tests: `desktopFile` wraps body lines in a [Desktop Entry] group, and
 * RecordingProgram writes a shell script that prints each argument as a bracketed line into a
 * FIFO. `execValue` and `execLine` produce the quoted Exec text for that script. `receive` opens
 * the FIFO without blocking, polls until a run writes and closes it, and splits what arrived into
 * lines.
 */
#include "WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalis::test {

std::string desktopFile(const std::string& body) { return "[Desktop Entry]\nType=Application\n" + body + "\n"; }

RecordingProgram::RecordingProgram(const TempDir& dir, const std::string& relativePath) {
    pipe_ = dir.str() + "/arguments.fifo";
    // EEXIST is tolerated, so a second RecordingProgram in the same folder reuses the pipe.
    if (::mkfifo(pipe_.c_str(), 0600) != 0 && errno != EEXIST) ADD_FAILURE() << "mkfifo failed";
    path_ = dir.write(relativePath, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + pipe_ + "'\n");
    // owner_all gives the script execute permission, so an Exec line can run it directly.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
}

std::string RecordingProgram::execValue(const std::string& codes) const {
    std::string quoted;
    for (const char c : path_) {
        // Inside a quoted Exec argument, these four characters are backslash-escaped: a path a"b
        // becomes "a\"b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return "\"" + quoted + "\"" + (codes.empty() ? "" : " " + codes);
}

std::string RecordingProgram::execLine(const std::string& codes) const {
    std::string line;
    for (const char c : execValue(codes)) {
        // Each backslash is doubled again, so "a\"b" is written into the desktop file as "a\\"b".
        if (c == '\\') line += '\\';  // the string escape of desktop files
        line += c;
    }
    return line;
}

std::vector<std::string> RecordingProgram::receive(bool* timedOut) const {
    if (timedOut) *timedOut = false;
    // O_NONBLOCK keeps the open from waiting for a writer; the script's own redirection then
    // blocks until this reader exists.
    const int fd = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    bool writerSeen = false;
    for (;;) {
        pollfd watch{fd, POLLIN, 0};
        // Before the program opens the pipe, poll waits (no writer has been seen yet).
        const int ready = ::poll(&watch, 1, 10000);
        if (ready == 0) {
            if (timedOut) *timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            writerSeen = true;
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 && (writerSeen || (watch.revents & POLLHUP))) {
            break;  // the program closed the pipe
        } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A final newline adds no empty line: "[a]\n[b]\n" gives "[a]" and "[b]".
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace orvalis::test
