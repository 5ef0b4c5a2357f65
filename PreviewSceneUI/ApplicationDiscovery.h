#pragma once
// Finds and ranks the applications that the open-with menu offers for a file: the
// workspace's list without this suite's own entries, duplicates, entries whose program is
// missing, entries that reach the file only through a generic or wildcard type, and the
// maker's sibling previewers; outside slicers first in a fixed order, then the others in the
// workspace's order.
//
// Synchronous; any thread (the tables are built once, safely).

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "PreviewSceneUI/ExternalApplication.h"
#include "platform/foundation/Url.h"
#include "platform/workspace/Workspace.h"

namespace orvalis::ApplicationDiscovery {

// Lower-case identifiers and normalized names of the maker's sibling previewers.
const std::set<std::string>& siblingPreviewerBundleIdentifiers();
const std::set<std::string>& siblingPreviewerNames();
// Lower-case identifiers of this suite's programs; an entry whose desktop file id, or
// whose resolved file's name, is one of these plus ".desktop" is this suite's own.
const std::set<std::string>& suiteBundleIdentifiers();
// The desktop file ids that `cmake --install` gives this suite's entries (the viewer's and
// the quick preview's), without ".desktop"; recognised like the bundle identifiers.
const std::set<std::string>& suiteDesktopFileIds();

// Normalized names of the outside slicers, most preferred first.
inline constexpr std::array<std::string_view, 12> preferredApplicationNames{
    "bambustudio", "orcaslicer",         "prusaslicer",    "ultimakercura", "crealityprint", "qidistudio",
    "snapmakerorca", "flashstudiodesktop", "orcaflashforge", "flashprint",    "ideamaker",     "chitubox"};

// The applications to offer for `fileURL`; empty when none qualifies. Never fails.
std::vector<ExternalApplication> loadApplications(const Url& fileURL, const workspace::Workspace& workspace);

// This suite's own entries as the workspace has them: their resolved paths.
std::set<std::string> suiteEntryPaths(const workspace::Workspace& workspace);

// One listed entry as an offered application, or none when a rule skips it. Adds the
// entry's resolved path and id to the seen sets (also when a later rule skips it).
std::optional<ExternalApplication> makeExternalApplication(const workspace::DesktopEntry& entry,
                                                           std::int64_t position,
                                                           const std::set<std::string>& suitePaths,
                                                           std::set<std::string>& seenPaths,
                                                           std::set<std::string>& seenIds,
                                                           const std::vector<std::string>& fileTypes,
                                                           const workspace::MimeDatabase& mime);

// True when the entry names types but reaches the file only through a generic type
// (application/octet-stream, all/all, all/allfiles, inode/directory) or a wildcard: none of
// its types is the file's type or one of its other parent types (`fileTypes`, as
// MimeDatabase::typeAndAncestors gives them). An entry without types answers false.
bool declaresOnlyGenericSupport(const workspace::DesktopEntry& entry, const std::vector<std::string>& fileTypes,
                                const workspace::MimeDatabase& mime);

// The name folded without case and diacritics, reduced to its letters and digits, lower
// case: "Bambu Studio" gives "bambustudio".
std::string normalizedApplicationName(std::string_view name);
// The position of the normalized name in preferredApplicationNames, else the largest
// integer (after every preferred one).
std::int64_t preferredApplicationRank(std::string_view name);

}  // namespace orvalis::ApplicationDiscovery
