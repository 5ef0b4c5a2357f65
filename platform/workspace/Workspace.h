#pragma once
// The desktop's applications and what they open, after the freedesktop rules: desktop
// entries under each data folder's "applications/" (the first folder holding a desktop file
// id wins; Hidden there deletes it), "mimeapps.list" files in every place the rules list
// (desktop-specific ones for defaults only) with their default applications and added and
// removed associations, the entries' MimeType= lists, and the MIME database's parent types.
//
// A Workspace reads everything when it is made and is immutable afterwards: thread-safe.
// Make a new one to see later changes.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/workspace/DesktopEntry.h"
#include "platform/workspace/ExecCommand.h"
#include "platform/workspace/MimeDatabase.h"
#include "platform/workspace/XdgDirectories.h"

namespace orvalis::workspace {

class Workspace {
public:
    explicit Workspace(XdgDirectories directories = XdgDirectories::fromEnvironment(),
                       std::vector<std::string> locales = preferredLocales());

    const XdgDirectories& directories() const { return directories_; }
    const MimeDatabase& mimeDatabase() const { return mime_; }

    // The installed, launchable entry with this desktop file id.
    std::optional<DesktopEntry> entry(const std::string& desktopFileId) const;
    // Every installed, launchable entry, by desktop file id.
    std::vector<DesktopEntry> installedEntries() const;
    // The desktop file at `path` (anywhere), its id taken from its place under an
    // applications folder, else its file name; none when it is no desktop entry.
    std::optional<DesktopEntry> entryAtPath(const std::string& path) const;

    // Ids of the entries associated with exactly `mimeType`, most preferred first: added
    // associations and MimeType= lists, folder by folder, without the removed ones.
    std::vector<std::string> associatedIds(const std::string& mimeType) const;
    // The default entry for `mimeType`: the first listed default that is installed and
    // associated, else the first associated entry; the parent types are asked in turn when
    // `withAncestors` is set.
    std::optional<DesktopEntry> defaultApplication(const std::string& mimeType, bool withAncestors = true) const;
    // The applications that open the file, in the system's order: its type's default
    // first, then the entries associated with the type and each parent type in turn (the
    // generic application/octet-stream last), each once, only those the current desktop
    // shows.
    std::vector<DesktopEntry> applicationsForFile(const Url& file) const;

    // Opens `url` with the default entry of a folder (inode/directory), of a file's type,
    // or of the scheme (x-scheme-handler/<scheme>).
    [[nodiscard]] Status open(const Url& url) const;
    // Opens the files with the application whose desktop file is at `applicationPath`.
    [[nodiscard]] Status openFiles(const std::vector<Url>& files, const std::string& applicationPath) const;

private:
    struct MimeAppsList {
        std::map<std::string, std::vector<std::string>> defaults, added, removed;
    };
    // One place of the lookup order: its mimeapps.list files (desktop-specific first) and,
    // for data folders, the entries whose winning copy lies there.
    struct Level {
        std::vector<MimeAppsList> lists;  // the last one is the plain "mimeapps.list", if any
        bool hasPlainList = false;
        std::vector<std::string> entryIds;  // sorted
    };

    void scanApplications(const std::string& folder, std::size_t level);
    void readMimeApps(const std::string& folder, Level& level);
    bool isAssociatedByEntry(const DesktopEntry& entry, const std::string& mimeType) const;

    XdgDirectories directories_;
    std::vector<std::string> locales_;
    MimeDatabase mime_;
    std::vector<Level> levels_;
    std::map<std::string, DesktopEntry> entries_;  // installed and launchable, by id
    std::set<std::string> claimedIds_;             // every id seen, deleted ones too
};

}  // namespace orvalis::workspace
