/*
 * Reads the [Desktop Entry] group of a desktop file into a DesktopEntry and answers whether the
 * entry can run and where it is shown. parse walks the text line by line, collecting plain and
 * localized values. It then reads each field through raw, which prefers the first matching locale,
 * and through unescape, which undoes escapes and splits lists. isLaunchable uses findProgram,
 * which resolves a program name either as a path or through $PATH.
 */
#include "platform/workspace/DesktopEntry.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <unistd.h>


namespace orvalis::workspace {
namespace {

// Strips spaces and tabs from both ends, plus a trailing carriage return, so files with CRLF line
// ends parse like LF ones.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Undoes the escapes of string values: \s \n \t \r \\ (others are kept as written). With
// `listSeparator`, also splits at unescaped ';' and keeps "\;" as ';'.
std::vector<std::string> unescape(std::string_view value, bool isList) {
    // Starts with one empty item, so a non-list value always yields exactly one string and front()
    // on the result is valid.
    std::vector<std::string> items(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash at the very end has no partner; it falls to the last branch and is kept as a
        // literal backslash.
        if (c == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            switch (n) {
                case 's': items.back() += ' '; break;
                case 'n': items.back() += '\n'; break;
                case 't': items.back() += '\t'; break;
                case 'r': items.back() += '\r'; break;
                case '\\': items.back() += '\\'; break;
                case ';':
                    if (isList) {
                        items.back() += ';';
                        break;
                    }
                    // Outside lists "\;" is not an escape; it falls into the default branch and
                    // keeps both characters.
                    [[fallthrough]];
                default:
                    items.back() += '\\';
                    items.back() += n;
            }
        } else if (c == ';' && isList) {
            items.emplace_back();
        } else {
            items.back() += c;
        }
    }
    // Empty items are dropped, so "a;;b;" gives {"a", "b"} and an empty value gives an empty list.
    if (isList) items.erase(std::remove(items.begin(), items.end(), std::string()), items.end());
    return items;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // Needs a regular file that this process may execute; a directory with the execute bit does
    // not count.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool namesOneOf(const std::vector<std::string>& list, const std::vector<std::string>& desktops) {
    for (const std::string& desktop : desktops)
        if (std::find(list.begin(), list.end(), desktop) != list.end()) return true;
    return false;
}

}  // namespace

std::optional<std::string> findProgram(const std::string& program, const std::string& relativeTo) {
    if (program.empty()) return std::nullopt;
    const auto located = [&](const std::string& path) {
        // Absolute paths are kept as they are; other paths are joined to relativeTo when it is
        // given, else left relative to the working folder. program is non-empty here, so front()
        // is valid.
        return relativeTo.empty() || path.front() == '/' ? path : relativeTo + "/" + path;
    };
    if (program.find('/') != std::string::npos) {
        const std::string path = located(program);
        return isExecutableFile(path) ? std::optional<std::string>(path) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    const std::string search = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // start <= size lets a trailing colon produce one last empty folder. Empty folders mean ".",
    // so "/bin::/usr/bin" also searches the current folder.
    while (start <= search.size()) {
        // find returns npos when there are no more colons, and min clamps that to the size so the
        // last folder runs to the end of the string.
        const std::size_t end = std::min(search.find(':', start), search.size());
        const std::string folder = search.substr(start, end - start);
        const std::string candidate = located((folder.empty() ? std::string(".") : folder) + "/" + program);
        if (isExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text, const std::vector<std::string>& locales) {
    // Plain values by key, and localized ones by key and locale.
    std::map<std::string, std::string, std::less<>> values;
    std::map<std::string, std::map<std::string, std::string>, std::less<>> localized;
    bool inEntryGroup = false, sawEntryGroup = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Only the first group may be the entry's; later groups are actions and others.
            inEntryGroup = !sawEntryGroup && line == "[Desktop Entry]";
            sawEntryGroup = sawEntryGroup || inEntryGroup;
            if (!inEntryGroup && sawEntryGroup) break;
            continue;
        }
        if (!inEntryGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        // Example: "Name[de_DE]" is stored as localized["Name"]["de_DE"]. A key containing '['
        // that does not end in ']' is stored as a plain key.
        if (const auto bracket = key.find('['); bracket != std::string_view::npos && key.back() == ']') {
            localized[std::string(key.substr(0, bracket))].emplace(
                std::string(key.substr(bracket + 1, key.size() - bracket - 2)), std::string(value));
        } else {
            values.emplace(std::string(key), std::string(value));  // the first of repeated keys counts
        }
    }
    // Without the header there is no entry, even when the text holds keys.
    if (!sawEntryGroup) return std::nullopt;

    // For a localized key, the locales are tried in the caller's order, then the plain key. A
    // missing key reads as an empty string.
    const auto raw = [&](std::string_view key, bool isLocalized) -> std::string {
        if (isLocalized) {
            if (const auto found = localized.find(key); found != localized.end())
                for (const std::string& locale : locales)
                    if (const auto hit = found->second.find(locale); hit != found->second.end()) return hit->second;
        }
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    const auto string = [&](std::string_view key, bool isLocalized = false) {
        return unescape(raw(key, isLocalized), false).front();
    };
    const auto list = [&](std::string_view key) { return unescape(raw(key, false), true); };
    // Only the exact text "true" counts; "True" or "1" read as false.
    const auto boolean = [&](std::string_view key) { return raw(key, false) == "true"; };

    // parse does not set id or path; they stay empty.
    DesktopEntry entry;
    entry.type = string("Type");
    entry.name = string("Name", true);
    entry.exec = string("Exec");
    entry.tryExec = string("TryExec");
    entry.icon = string("Icon");
    entry.workingDirectory = string("Path");
    entry.mimeTypes = list("MimeType");
    entry.onlyShowIn = list("OnlyShowIn");
    entry.notShowIn = list("NotShowIn");
    entry.hidden = boolean("Hidden");
    entry.noDisplay = boolean("NoDisplay");
    entry.terminal = boolean("Terminal");
    return entry;
}

bool DesktopEntry::isLaunchable() const {
    if (type != "Application" || name.empty() || exec.empty() || hidden) return false;
    // TryExec is searched in $PATH, or taken as a path relative to the current working folder, so
    // a missing program makes the entry not launchable.
    if (!tryExec.empty() && !findProgram(tryExec)) return false;
    return true;
}

bool DesktopEntry::isShownIn(const std::vector<std::string>& currentDesktops) const {
    if (noDisplay) return false;
    if (!onlyShowIn.empty() && !namesOneOf(onlyShowIn, currentDesktops)) return false;
    // NotShowIn is checked even when OnlyShowIn matched, so a desktop named in both lists hides
    // the entry.
    return !namesOneOf(notShowIn, currentDesktops);
}

}  // namespace orvalis::workspace
