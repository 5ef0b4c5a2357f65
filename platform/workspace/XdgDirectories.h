#pragma once
// The folders of the freedesktop base-directory rules and the current desktop's names, as
// the environment gives them. Plain value; thread-safe.

#include <string>
#include <vector>

namespace orvalis::workspace {

struct XdgDirectories {
    std::string dataHome;                  // $XDG_DATA_HOME, else ~/.local/share
    std::vector<std::string> dataDirs;     // $XDG_DATA_DIRS, else /usr/local/share:/usr/share
    std::string configHome;                // $XDG_CONFIG_HOME, else ~/.config
    std::vector<std::string> configDirs;   // $XDG_CONFIG_DIRS, else /etc/xdg
    std::vector<std::string> currentDesktops;  // $XDG_CURRENT_DESKTOP, split at ':'

    // Read from the environment now. Relative paths in the variables are ignored, as the
    // rules say; an empty or unset variable gives its default.
    static XdgDirectories fromEnvironment();
    // dataHome followed by dataDirs: the data folders from most to least important.
    std::vector<std::string> dataSearchPath() const;
};

// The languages to look for in localized keys, from the first of LANGUAGE (its first
// entry), LC_ALL, LC_MESSAGES, LANG that is set and not "C" or "POSIX": "lang_COUNTRY@MOD",
// "lang_COUNTRY", "lang@MOD", "lang", in that order (those that apply). Empty without one.
std::vector<std::string> preferredLocales();
std::vector<std::string> localesFor(std::string_view locale);

}  // namespace orvalis::workspace
