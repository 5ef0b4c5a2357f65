/*
 * Reads the base-directory and locale variables from the environment and turns them into folder
 * lists and locale fallback lists. Every variable goes through environment(), which treats unset
 * as empty, so each default applies alike to unset and empty values.
 */
#include "platform/workspace/XdgDirectories.h"

#include <cstdlib>
#include <string_view>

#include "platform/foundation/SystemFolders.h"

namespace orvalis::workspace {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Splits at each separator and drops empty parts. Looping while start <= size catches the last
// part, e.g. 'a::b:' gives [a, b] and '' gives none.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::vector<std::string> absoluteFolders(const char* variable, const char* fallback) {
    std::vector<std::string> folders;
    // split yields no empty parts, so front() is defined. Relative entries are dropped, and the
    // fallback is used only when none remain.
    for (std::string& folder : split(environment(variable), ':'))
        if (folder.front() == '/') folders.push_back(std::move(folder));
    if (folders.empty()) folders = split(fallback, ':');
    return folders;
}

std::string homeFolder(const char* variable, const char* relative) {
    const std::string value = environment(variable);
    // A relative value counts as unset. Without HOME, the account's home directory is used, or '/'
    // when that too is unknown.
    if (!value.empty() && value.front() == '/') return value;
    const std::string home = environment("HOME");
    return (home.empty() ? SystemFolders::realHomeDirectory().value_or("/") : home) + relative;
}

}  // namespace

XdgDirectories XdgDirectories::fromEnvironment() {
    XdgDirectories dirs;
    dirs.dataHome = homeFolder("XDG_DATA_HOME", "/.local/share");
    dirs.dataDirs = absoluteFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    dirs.configHome = homeFolder("XDG_CONFIG_HOME", "/.config");
    dirs.configDirs = absoluteFolders("XDG_CONFIG_DIRS", "/etc/xdg");
    dirs.currentDesktops = split(environment("XDG_CURRENT_DESKTOP"), ':');
    return dirs;
}

std::vector<std::string> XdgDirectories::dataSearchPath() const {
    std::vector<std::string> path{dataHome};
    path.insert(path.end(), dataDirs.begin(), dataDirs.end());
    return path;
}

std::vector<std::string> localesFor(std::string_view locale) {
    // lang_COUNTRY.ENCODING@MODIFIER; the encoding plays no part.
    std::string_view modifier;
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    if (const auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    // C and POSIX name no language, so they give no locales.
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string_view language = locale, country;
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        language = locale.substr(0, underscore);
        country = locale.substr(underscore);
    }
    // For example, 'de_AT.UTF-8@euro' gives de_AT@euro, de_AT, de@euro, de; the encoding is gone
    // and the modifier is recombined.
    std::vector<std::string> out;
    const std::string lang(language);
    if (!country.empty() && !modifier.empty()) out.push_back(lang + std::string(country) + std::string(modifier));
    if (!country.empty()) out.push_back(lang + std::string(country));
    if (!modifier.empty()) out.push_back(lang + std::string(modifier));
    out.push_back(lang);
    return out;
}

std::vector<std::string> preferredLocales() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment(variable);
        // Only LANGUAGE's first colon-separated entry is used.
        if (std::string_view(variable) == "LANGUAGE") value = value.substr(0, value.find(':'));
        // The first non-empty variable decides. If it is C or POSIX, the result is an empty list
        // and the later variables are not asked.
        if (value.empty()) continue;
        return localesFor(value);
    }
    return {};
}

}  // namespace orvalis::workspace
