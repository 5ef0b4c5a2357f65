#pragma once
// One application's desktop entry (the "[Desktop Entry]" group of a .desktop file), with
// the keys that finding and launching applications read. Plain value; thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::workspace {

struct DesktopEntry {
    std::string id;    // desktop file id: "org.example.App.desktop"
    std::string path;  // the entry file's path as found (not resolved)

    std::string type;       // Type=
    std::string name;       // Name= in the best matching locale
    std::string exec;       // Exec=, with the string escapes undone
    std::string tryExec;    // TryExec=
    std::string icon;       // Icon=: a theme icon name or an absolute path
    std::string workingDirectory;  // Path=
    std::vector<std::string> mimeTypes;  // MimeType=, as written
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
    bool hidden = false;     // Hidden=true: the entry counts as deleted
    bool noDisplay = false;  // NoDisplay=true: not shown in menus or lists
    bool terminal = false;   // Terminal=true

    // Parses the text of a desktop file. `locales` are tried in order for localized keys
    // ("Name[de_DE]"), then the key without a locale. None when the text has no
    // "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(std::string_view text, const std::vector<std::string>& locales);

    // Whether the entry is an application that can run at all: Type "Application", a name,
    // an Exec line, not Hidden, and a TryExec program (when named) that exists.
    bool isLaunchable() const;
    // Whether lists and menus of the desktops `currentDesktops` show it: not NoDisplay,
    // OnlyShowIn (when given) names one of them, NotShowIn names none of them.
    bool isShownIn(const std::vector<std::string>& currentDesktops) const;
};

// The executable that `program` names: the path itself when it holds a "/", else the
// first executable file of that name in $PATH; none when there is no such executable.
// A relative path (or $PATH folder) is taken in `relativeTo` when that is given, else in the
// current working folder.
std::optional<std::string> findProgram(const std::string& program, const std::string& relativeTo = {});

}  // namespace orvalis::workspace
