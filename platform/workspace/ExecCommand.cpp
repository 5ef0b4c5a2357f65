/*
 * Turns a desktop entry's Exec line into argument lists and starts them as detached processes.
 * splitExecLine tokenizes the line with shell-like quoting and marks each bare '%' that begins a
 * field code. commandLines uses those codes to decide whether the URLs go to one process or to one
 * process per URL, and expands the codes into argv. launch picks the executable, either the
 * program or a terminal emulator, spawns each command line in its own session and reaps each child
 * on a detached thread.
 */
#include "platform/workspace/ExecCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to every child, so children inherit this process's environment.
extern char** environ;

namespace orvalis::workspace {
namespace {

// The message names the application and gives the system's text for the errno value.
Error launchError(int errnoValue, const DesktopEntry& entry) {
    return Error{kProcessLaunchErrorDomain, errnoValue,
                 "The application \u201C" + entry.name + "\u201D could not be started: " + std::strerror(errnoValue)};
}

// The folder a launched program starts in, absolute: Path= (taken in the current working
// folder when relative), else the current working folder.
std::string startFolder(const DesktopEntry& entry) {
    std::error_code ignored;
    // If the working folder cannot be read, the path is empty and a relative Path= stays relative.
    // An absolute Path= replaces the current folder when joined.
    const std::filesystem::path current = std::filesystem::current_path(ignored);
    if (entry.workingDirectory.empty()) return current.string();
    return (current / entry.workingDirectory).string();
}

std::string argumentFor(const Url& url, bool asPath) {
    // Local files become plain paths for %f and %F. Non-file URLs, and every URL for %u and %U,
    // are passed as the full URL string.
    return asPath && url.isFileURL() ? url.path() : url.absoluteString();
}

}  // namespace

Result<std::vector<ExecToken>> splitExecLine(std::string_view exec) {
    std::vector<ExecToken> tokens;
    ExecToken current;
    bool inToken = false;
    // isCode grows with text, one flag per character, so a '%' inside quotes or after a backslash
    // stays plain text and only a bare '%' starts a code.
    const auto add = [&](char c, bool isCode = false) {
        current.text += c;
        current.isCode.push_back(isCode);
        inToken = true;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inToken) tokens.push_back(std::move(current));
            current = {};
            inToken = false;
        } else if (c == '"') {
            inToken = true;
            for (++i;; ++i) {
                if (i >= exec.size()) return fail(workspaceError(kWorkspaceUnterminatedQuote, "The Exec line has an unterminated quote."));
                if (exec[i] == '"') break;
                if (exec[i] == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1])) ++i;
                add(exec[i]);
            }
        } else if (c == '\'') {
            inToken = true;
            for (++i;; ++i) {
                if (i >= exec.size()) return fail(workspaceError(kWorkspaceUnterminatedQuote, "The Exec line has an unterminated quote."));
                if (exec[i] == '\'') break;
                add(exec[i]);
            }
        } else if (c == '\\' && i + 1 < exec.size()) {
            add(exec[++i]);
        } else if (c == '%' && i + 1 < exec.size()) {
            // A code is stored as its two characters with only the '%' flagged. For example, %f
            // gives text "%f" with isCode {true, false}.
            add('%', true);
            add(exec[++i]);
        } else {
            // A lone trailing '%' or backslash also lands here as plain text.
            add(c);
        }
    }
    if (inToken) tokens.push_back(std::move(current));
    return tokens;
}

Result<std::vector<std::vector<std::string>>> commandLines(const DesktopEntry& entry, const std::vector<Url>& urls) {
    if (entry.exec.empty()) return fail(workspaceError(kWorkspaceNoCommand, "The application \u201C" + entry.name + "\u201D has no command."));
    auto tokens = splitExecLine(entry.exec);
    if (!tokens) return fail(tokens.error());
    // The program itself is never a field code's expansion.
    if (tokens->empty() || std::find(tokens->front().isCode.begin(), tokens->front().isCode.end(), true) !=
                               tokens->front().isCode.end())
        return fail(workspaceError(kWorkspaceNoCommand, "The application \u201C" + entry.name + "\u201D has no command."));

    // Example: "app %U" sets takesList, "app %f" or "app --file=%F" sets takesSingle, and "app %u
    // %F" sets both.
    bool takesList = false, takesSingle = false;
    for (const ExecToken& token : *tokens)
        for (std::size_t i = 0; i + 1 < token.text.size(); ++i) {
            if (!token.isCode[i]) continue;
            const char code = token.text[i + 1];
            const bool whole = token.text.size() == 2;
            if ((code == 'F' || code == 'U') && whole) takesList = true;
            if (code == 'f' || code == 'u' || ((code == 'F' || code == 'U') && !whole)) takesSingle = true;
        }

    // Which URLs each process gets.
    std::vector<std::vector<Url>> perProcess;
    // One process per URL only when the line takes single URLs and no list. "viewer %f" with three
    // files starts three viewers. "%F", or no URLs at all, gives one process with every URL.
    if (takesSingle && !takesList && urls.size() > 1) {
        for (const Url& url : urls) perProcess.push_back({url});
    } else {
        perProcess.push_back(urls);
    }

    std::vector<std::vector<std::string>> lines;
    for (const std::vector<Url>& given : perProcess) {
        std::vector<std::string> argv;
        for (const ExecToken& token : *tokens) {
            const bool whole = token.text.size() == 2 && token.isCode[0];
            if (whole) {
                switch (token.text[1]) {
                    case 'F':
                    case 'U':
                        // %F and %U become one argument per URL, or none when there are no URLs.
                        for (const Url& url : given) argv.push_back(argumentFor(url, token.text[1] == 'F'));
                        continue;
                    case 'f':
                    case 'u':
                        if (!given.empty()) argv.push_back(argumentFor(given.front(), token.text[1] == 'f'));
                        continue;
                    case 'i':
                        // %i becomes two arguments, or none when the entry has no icon.
                        if (!entry.icon.empty()) {
                            argv.emplace_back("--icon");
                            argv.push_back(entry.icon);
                        }
                        continue;
                    // Other whole codes such as %c, %k, %% and dropped ones fall through to the
                    // character-by-character expansion below.
                    default:
                        break;
                }
            }
            std::string argument;
            for (std::size_t i = 0; i < token.text.size(); ++i) {
                // Plain characters, and a flagged '%' with nothing after it, are copied unchanged.
                if (!token.isCode[i] || i + 1 >= token.text.size()) {
                    argument += token.text[i];
                    continue;
                }
                const char code = token.text[++i];
                switch (code) {
                    case 'f':
                    case 'F':
                    case 'u':
                    case 'U':
                        // Inside a longer token, each file code takes only the first URL, so
                        // "--file=%F" with a local a.txt becomes "--file=" followed by its path.
                        if (!given.empty()) argument += argumentFor(given.front(), code == 'f' || code == 'F');
                        break;
                    case 'i': argument += entry.icon; break;
                    case 'c': argument += entry.name; break;
                    case 'k': argument += entry.path; break;
                    case '%': argument += '%'; break;
                    default: break;  // deprecated (%d %D %n %N %v %m) and unknown codes
                }
            }
            // A token that was only a dropped code leaves no empty argument behind.
            const bool onlyCodes = token.text.size() == 2 && token.isCode[0] &&
                                   std::strchr("cki%", token.text[1]) == nullptr;
            if (!onlyCodes) argv.push_back(std::move(argument));
        }
        // With no file code in the line, URLs are appended after the other arguments, local files
        // as paths.
        if (!takesList && !takesSingle)
            for (const Url& url : given) argv.push_back(argumentFor(url, true));
        if (argv.empty()) return fail(workspaceError(kWorkspaceNoCommand, "The application \u201C" + entry.name + "\u201D has no command."));
        lines.push_back(std::move(argv));
    }
    return lines;
}

std::optional<std::string> programPath(const DesktopEntry& entry) {
    const auto tokens = splitExecLine(entry.exec);
    if (!tokens || tokens->empty()) return std::nullopt;
    // A relative program path, or a relative $PATH folder, is resolved against the entry's start
    // folder.
    return findProgram(tokens->front().text, startFolder(entry));
}

Status launch(const DesktopEntry& entry, const std::vector<Url>& urls) {
    auto lines = commandLines(entry, urls);
    if (!lines) return fail(lines.error());
    // The file to start: the program the Exec line names, resolved once here, so that what
    // was checked (programPath) is what runs. A terminal emulator runs its command itself.
    std::string executable;
    if (entry.terminal) {
        // The system's terminal emulator runs the command; every Debian one takes "-e"
        // followed by the command and its arguments.
        std::optional<std::string> terminal = findProgram("x-terminal-emulator");
        if (!terminal) terminal = findProgram("xterm");
        if (!terminal) {
            return fail(workspaceError(kWorkspaceNoTerminalEmulator, "The application \u201C" + entry.name +
                                              "\u201D runs in a terminal, and no terminal emulator is installed."));
        }
        for (std::vector<std::string>& line : *lines) {
            // Each line becomes the terminal, "-e", then the program and its arguments, and the
            // terminal is what gets spawned.
            line.insert(line.begin(), {*terminal, "-e"});
        }
        executable = *terminal;
    } else {
        auto program = programPath(entry);
        // A program that cannot be found is reported as ENOENT before anything is spawned.
        if (!program) return fail(launchError(ENOENT, entry));
        executable = std::move(*program);
    }
    for (const std::vector<std::string>& line : *lines) {
        std::vector<char*> argv;
        // The pointers point into line's strings, which outlive the spawn for this line.
        for (const std::string& argument : line) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // The child reads from /dev/null instead of this process's input.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Path= is used as given, relative to this process's working folder, the same folder
        // startFolder resolved the program against.
        if (!entry.workingDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, entry.workingDirectory.c_str());
        // Its own session: the application outlives this program and its terminal.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = -1;
        // posix_spawn returns the error number itself. A failure stops the remaining lines, while
        // children already started keep running.
        const int status = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (status != 0) return fail(launchError(status, entry));
        // Each child is waited for on its own detached thread so it does not remain a zombie, and
        // the wait is retried when a signal interrupts it.
        std::thread([pid] {
            int ignored;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return {};
}

}  // namespace orvalis::workspace
