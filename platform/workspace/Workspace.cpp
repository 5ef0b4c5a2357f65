/*
 * Builds an index of desktop entries and MIME associations at construction, then answers lookups
 * from it; entryAtPath reads the file it is given. The constructor walks the lookup order into
 * levels_: one Level per config folder holding only its mimeapps.list files, then one per data
 * folder holding its applications folder's lists and the ids whose winning copy lies there.
 * associatedIds walks those levels in order, merging added associations, removals and MimeType=
 * lists. defaultApplication layers the Default Applications groups over that result, and
 * applicationsForFile, open and openFiles build on those two.
 */
#include "platform/workspace/Workspace.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/foundation/Text.h"
#include "platform/workspace/ExecCommand.h"
#include "platform/workspace/internal/TextFile.h"

namespace orvalis::workspace {
namespace {

namespace fs = std::filesystem;

// Strips spaces, tabs and carriage returns from both ends; a line holding only these gives an
// empty string, which callers treat as blank.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// mime_ can be built from directories_ in the initializer list because directories_ is declared
// before mime_ in the class.
Workspace::Workspace(XdgDirectories directories, std::vector<std::string> locales)
    : directories_(std::move(directories)),
      locales_(std::move(locales)),
      mime_(MimeDatabase::load(directories_.dataSearchPath())) {
    // The lookup order of the association files; the data folders also hold the entries.
    std::vector<std::string> configFolders{directories_.configHome};
    // Config folders come before data folders, and within each group the home folder comes first,
    // so levels_ runs from most to least important.
    configFolders.insert(configFolders.end(), directories_.configDirs.begin(), directories_.configDirs.end());
    for (const std::string& folder : configFolders) {
        levels_.emplace_back();
        readMimeApps(folder, levels_.back());
    }
    for (const std::string& data : directories_.dataSearchPath()) {
        levels_.emplace_back();
        readMimeApps(data + "/applications", levels_.back());
        // This is the index of the level just added. Scanning data folders most important first
        // lets claimedIds_ mask copies of the same id further down.
        scanApplications(data + "/applications", levels_.size() - 1);
        // The directory walk gives no set order, so ids are sorted to make each level's MimeType=
        // contributions come out by id.
        std::sort(levels_.back().entryIds.begin(), levels_.back().entryIds.end());
    }
}

void Workspace::scanApplications(const std::string& folder, std::size_t level) {
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    // A failed step ends the walk for this folder; entries found before it are kept.
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) break;
        const fs::path& path = walk->path();
        if (path.extension() != ".desktop" || !walk->is_regular_file(error)) continue;
        // The desktop file id is the path below the applications folder with '/' turned into '-',
        // e.g. kde/foo.desktop becomes kde-foo.desktop.
        std::string id = path.lexically_relative(folder).generic_string();
        std::replace(id.begin(), id.end(), '/', '-');
        // A more important folder already had this id: this copy is masked.
        if (!claimedIds_.insert(id).second) continue;
        // The id is claimed before the file is read, so a copy that cannot be read or parsed, or
        // is not launchable, still hides every copy in a less important folder.
        const auto text = readTextFile(path.string());
        if (!text) continue;
        auto entry = DesktopEntry::parse(*text, locales_);
        if (!entry || !entry->isLaunchable()) continue;  // Hidden deletes the id for good
        entry->id = id;
        entry->path = path.string();
        // The id is recorded on the level holding the winning copy, which is where associatedIds
        // blocks it for later levels.
        levels_[level].entryIds.push_back(id);
        entries_.emplace(id, std::move(*entry));
    }
}

void Workspace::readMimeApps(const std::string& folder, Level& level) {
    // Parses one mimeapps.list text into its three groups. With defaultsOnly, as for
    // desktop-specific files, only [Default Applications] is kept, and keys under any other header
    // are skipped.
    const auto parse = [this](const std::string& text, bool defaultsOnly) {
        MimeAppsList list;
        std::map<std::string, std::vector<std::string>>* group = nullptr;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            line = trimmed(line);
            if (line.empty() || line.front() == '#') continue;
            if (line.front() == '[') {
                group = line == "[Default Applications]"                  ? &list.defaults
                        : line == "[Added Associations]" && !defaultsOnly   ? &list.added
                        : line == "[Removed Associations]" && !defaultsOnly ? &list.removed
                                                                            : nullptr;
                continue;
            }
            const auto equals = line.find('=');
            if (!group || equals == std::string::npos) continue;
            // Keys are canonicalized so aliases of one type share a list. Values are split at ';',
            // blanks are dropped and repeats are kept once, e.g. 'a.desktop;b.desktop;a.desktop;'
            // gives [a.desktop, b.desktop].
            auto& ids = (*group)[mime_.canonical(trimmed(line.substr(0, equals)))];
            std::istringstream values(line.substr(equals + 1));
            std::string id;
            while (std::getline(values, id, ';'))
                if (id = trimmed(id); !id.empty() && !contains(ids, id)) ids.push_back(id);
        }
        return list;
    };
    // Desktop-specific lists are pushed first, in XDG_CURRENT_DESKTOP order with the name
    // lowercased. The plain list is pushed last so Level::lists.back() finds it.
    for (const std::string& desktop : directories_.currentDesktops)
        if (const auto text = readTextFile(folder + "/" + asciiLowercased(desktop) + "-mimeapps.list"))
            level.lists.push_back(parse(*text, true));
    if (const auto text = readTextFile(folder + "/mimeapps.list")) {
        level.lists.push_back(parse(*text, false));
        level.hasPlainList = true;
    }
}

std::optional<DesktopEntry> Workspace::entry(const std::string& desktopFileId) const {
    const auto found = entries_.find(desktopFileId);
    return found == entries_.end() ? std::nullopt : std::optional<DesktopEntry>(found->second);
}

std::vector<DesktopEntry> Workspace::installedEntries() const {
    std::vector<DesktopEntry> all;
    // entries_ is a map, so the result is in id order.
    for (const auto& [id, entry] : entries_) all.push_back(entry);
    return all;
}

std::optional<DesktopEntry> Workspace::entryAtPath(const std::string& path) const {
    const auto text = readTextFile(path);
    if (!text) return std::nullopt;
    auto entry = DesktopEntry::parse(*text, locales_);
    if (!entry) return std::nullopt;
    entry->path = path;
    // The file name is the fallback id when the path lies under no data folder's applications
    // folder.
    entry->id = fs::path(path).filename().string();
    for (const std::string& data : directories_.dataSearchPath()) {
        const fs::path relative = fs::path(path).lexically_relative(data + "/applications");
        // An empty result or one starting with '..' means the file is not under this folder, so
        // the next data folder is tried, and the first match wins. For example,
        // /usr/share/applications/kde/foo.desktop under /usr/share gives kde-foo.desktop.
        if (!relative.empty() && *relative.begin() != "..") {
            entry->id = relative.generic_string();
            std::replace(entry->id.begin(), entry->id.end(), '/', '-');
            break;
        }
    }
    return entry;
}

// The entry's own MimeType= values are canonicalized before comparing, so an alias listed there
// matches the canonical type passed in.
bool Workspace::isAssociatedByEntry(const DesktopEntry& entry, const std::string& mimeType) const {
    return std::any_of(entry.mimeTypes.begin(), entry.mimeTypes.end(),
                       [&](const std::string& type) { return mime_.canonical(type) == mimeType; });
}

std::vector<std::string> Workspace::associatedIds(const std::string& mimeType) const {
    const std::string type = mime_.canonical(mimeType);
    std::vector<std::string> result;
    std::set<std::string> blocked;
    // An id is taken once, only while unblocked, and only when it names an installed, launchable
    // entry, so associations to missing entries drop out.
    const auto take = [&](const std::string& id) {
        if (!blocked.count(id) && !contains(result, id) && entries_.count(id)) result.push_back(id);
    };
    for (const Level& level : levels_) {
        if (level.hasPlainList) {
            const MimeAppsList& list = level.lists.back();
            // Within a level, its added associations are taken before its removals apply. The
            // removals then block the id in this level's MimeType= pass and in every later level.
            if (const auto added = list.added.find(type); added != list.added.end())
                for (const std::string& id : added->second) take(id);
            if (const auto removed = list.removed.find(type); removed != list.removed.end())
                blocked.insert(removed->second.begin(), removed->second.end());
        }
        for (const std::string& id : level.entryIds)
            if (isAssociatedByEntry(entries_.at(id), type)) take(id);
        // Association files of less important folders no longer touch these entries.
        blocked.insert(level.entryIds.begin(), level.entryIds.end());
    }
    return result;
}

std::optional<DesktopEntry> Workspace::defaultApplication(const std::string& mimeType, bool withAncestors) const {
    const std::vector<std::string> types =
        withAncestors ? mime_.typeAndAncestors(mimeType) : std::vector<std::string>{mime_.canonical(mimeType)};
    for (const std::string& type : types) {
        const std::vector<std::string> associated = associatedIds(type);
        // Defaults are searched level by level, desktop-specific lists before the plain one. A
        // listed default counts only if it is associated with the type, so one naming an
        // uninstalled or removed entry is passed over.
        for (const Level& level : levels_)
            for (const MimeAppsList& list : level.lists)
                if (const auto defaults = list.defaults.find(type); defaults != list.defaults.end())
                    for (const std::string& id : defaults->second)
                        if (contains(associated, id)) return entries_.at(id);
        // With no usable default, the most preferred associated entry stands in before any parent
        // type is asked.
        if (!associated.empty()) return entries_.at(associated.front());
    }
    return std::nullopt;
}

std::vector<DesktopEntry> Workspace::applicationsForFile(const Url& file) const {
    const std::string type = mime_.typeForFile(file.path());
    std::vector<std::string> ids;
    // The default is looked up with ancestors, so it may come from a parent type and still lead
    // the list.
    if (const auto preferred = defaultApplication(type)) ids.push_back(preferred->id);
    for (const std::string& each : mime_.typeAndAncestors(type))
        for (const std::string& id : associatedIds(each))
            if (!contains(ids, id)) ids.push_back(id);
    std::vector<DesktopEntry> applications;
    for (const std::string& id : ids) {
        const DesktopEntry& entry = entries_.at(id);
        // Filtering after ordering keeps the rest in their order; a default the current desktop
        // does not show is left out, not replaced.
        if (entry.isShownIn(directories_.currentDesktops)) applications.push_back(entry);
    }
    return applications;
}

Status Workspace::open(const Url& url) const {
    std::optional<DesktopEntry> application;
    if (url.isFileURL()) {
        application = defaultApplication(mime_.typeForFile(url.path()));
    } else {
        // Schemes are matched lowercased and without parent types, so an unhandled scheme never
        // falls back to a generic handler.
        application = defaultApplication("x-scheme-handler/" + asciiLowercased(url.scheme()), false);
    }
    if (!application) {
        return fail(workspaceError(kWorkspaceNoApplication, "No application is set to open \u201C" +
                                          (url.isFileURL() ? url.lastPathComponent() : url.absoluteString()) +
                                          "\u201D."));
    }
    return launch(*application, {url});
}

Status Workspace::openFiles(const std::vector<Url>& files, const std::string& applicationPath) const {
    const auto application = entryAtPath(applicationPath);
    // entryAtPath accepts any parsable desktop file, so launchability is checked here.
    if (!application || !application->isLaunchable()) {
        return fail(workspaceError(kWorkspaceNotAnApplication, "\u201C" + fs::path(applicationPath).filename().string() +
                                          "\u201D is not an application that can be started."));
    }
    return launch(*application, files);
}

}  // namespace orvalis::workspace
