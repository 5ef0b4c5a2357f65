#pragma once
// Hand-made freedesktop folders for the workspace tests, and a recording application.

#include <string>
#include <vector>

#include "platform/workspace/XdgDirectories.h"
#include "support/TestSupport.h"

namespace orvalis::test {

// A desktop file's text: "[Desktop Entry]", Type=Application, then `body` lines.
std::string desktopFile(const std::string& body);

// A small program (a shell script) that writes each of its arguments, one a line as
// "[argument]", into a named pipe; `receive` waits (at most 10 s) for a run to finish and
// returns what it wrote.
class RecordingProgram {
public:
    RecordingProgram(const TempDir& dir, const std::string& relativePath);
    const std::string& path() const { return path_; }
    // The Exec value (string escapes undone) that runs this program quoted, then `codes`.
    std::string execValue(const std::string& codes) const;
    // The same as written in a desktop file ("Exec=" + execLine(...)).
    std::string execLine(const std::string& codes) const;
    // The lines of the next run; none (an empty list with `timedOut`) after 10 s.
    std::vector<std::string> receive(bool* timedOut = nullptr) const;

private:
    std::string path_;
    std::string pipe_;
};

}  // namespace orvalis::test
