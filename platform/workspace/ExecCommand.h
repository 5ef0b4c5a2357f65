#pragma once
// An entry's Exec= line turned into the argument lists of the processes to start, and the
// start itself. Arguments are split by the desktop-entry quoting rules and each field code
// expands into whole arguments: a path or URL with blanks, quotes or any other character
// stays one argument, and no shell ever sees it. Thread-safe (no shared state).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/Url.h"
#include "platform/workspace/DesktopEntry.h"

namespace orvalis::workspace {

// The error domain of the workspace's own failures; a program that cannot be started fails
// in kProcessLaunchErrorDomain with the errno value as its code.
inline constexpr const char* kWorkspaceErrorDomain = "Workspace";

// Codes of kWorkspaceErrorDomain. They start above every errno value, so that a code read
// without its domain is still not mistaken for one.
enum WorkspaceErrorCode : int {
    kWorkspaceUnterminatedQuote = 1001,    // an Exec line cannot be split (an open quote)
    kWorkspaceNoCommand = 1002,            // an entry has no Exec line, or it names no program
    kWorkspaceNoApplication = 1003,        // no application is set to open a URL
    kWorkspaceNotAnApplication = 1004,     // a file is no launchable desktop entry
    kWorkspaceNoTerminalEmulator = 1005,   // a terminal application, and no terminal emulator
};

inline Error workspaceError(WorkspaceErrorCode code, std::string message) {
    return Error{kWorkspaceErrorDomain, code, std::move(message)};
}

// Splits an Exec value (string escapes already undone) into arguments: blanks separate
// them; "..." quotes, inside which \" \` \$ \\ stand for the character; outside quotes a
// backslash takes the next character as it is, and '...' quotes literally. A '%' is a field
// code only outside quotes. Fails on an unterminated quote.
struct ExecToken {
    std::string text;         // with field codes left as "%x"
    std::vector<bool> isCode;  // per byte of text: the '%' that starts a field code
};
[[nodiscard]] Result<std::vector<ExecToken>> splitExecLine(std::string_view exec);

// The argument lists for opening `urls` with `entry` (one list, or one per URL when the
// line takes a single %f or %u and several URLs are given):
//   %f  a file's path (a URL that is not a file URL: its text)   %F  one argument per URL so
//   %u  the URL's text ("file:///..." for files)                 %U  one argument per URL so
//   %i  "--icon" and Icon=, when the entry has an icon            %c  the entry's name
//   %k  the entry file's path                                    %%  a '%'
// Deprecated and unknown codes are dropped. Without any file or URL code, the paths of the
// files are added as last arguments. A code inside a longer argument expands in place
// (%F and %U there as %f and %u). Fails when the line names no program, or begins with a
// field code.
[[nodiscard]] Result<std::vector<std::vector<std::string>>> commandLines(const DesktopEntry& entry,
                                                                       const std::vector<Url>& urls);

// The program that `entry`'s Exec line starts, as launch() starts it: a name without "/"
// found in $PATH, a path with "/" taken as it is; relative paths (also those of relative
// $PATH folders) lie in the entry's Path= folder when it has one, else in the current
// working folder. Absolute; none when the line names no program or it is no executable file.
std::optional<std::string> programPath(const DesktopEntry& entry);

// Starts the processes of commandLines with posix_spawn (the program as programPath finds
// it), inside the terminal emulator ("x-terminal-emulator", else "xterm", given "-e" and
// the command) for a Terminal=true entry, in Path= when set, standard input from /dev/null,
// in a session of their own; does not wait for them (a thread reaps each when it ends).
// Fails when a process cannot start (a missing program: ENOENT in
// kProcessLaunchErrorDomain); processes already started keep running.
[[nodiscard]] Status launch(const DesktopEntry& entry, const std::vector<Url>& urls);

}  // namespace orvalis::workspace
