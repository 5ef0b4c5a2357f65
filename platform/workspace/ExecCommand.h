#pragma once
// An entry's Exec= line turned into the argument lists of the processes to start, and the
// start itself. Arguments are split by the desktop-entry quoting rules and each field code
// expands into whole arguments: a path or URL with blanks, quotes or any other character
// stays one argument, and no shell ever sees it. Thread-safe (no shared state).

#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/workspace/DesktopEntry.h"

namespace orvalis::workspace {

// Errors of the workspace: code 1 for an Exec line that cannot be split (an open quote),
// 2 for an entry that has no Exec line, 3 when no application opens a URL, 4 for a file that
// is no launchable desktop entry, 5 for a terminal application without a terminal emulator;
// errno values of a failed start keep their number as the code.
inline constexpr const char* kWorkspaceErrorDomain = "Workspace";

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

// Starts the processes of commandLines with posix_spawn (the program searched in $PATH
// when it has no "/"), inside the terminal emulator ("x-terminal-emulator", else "xterm",
// given "-e" and the command) for a Terminal=true entry, in Path= when set, standard input from /dev/null, in a session of
// their own; does not wait for them (a thread reaps each when it ends). Fails when a
// process cannot start; processes already started keep running.
[[nodiscard]] Status launch(const DesktopEntry& entry, const std::vector<Url>& urls);

}  // namespace orvalis::workspace
