/*
 * Filters and orders the applications that the workspace lists for a file. loadApplications
 * gathers the suite's resolved entry paths and the file's type with its ancestors, then walks the
 * listed entries in order, numbering every one of them, including skipped ones.
 * makeExternalApplication applies the skip rules, with seen sets shared across all calls of one
 * run. Survivors are sorted by their rank among the preferred slicer names and then by listed
 * position.
 */
#include "PreviewSceneUI/ApplicationDiscovery.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/foundation/Text.h"
#include "platform/workspace/ExecCommand.h"

namespace orvalis::ApplicationDiscovery {
namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";
const std::set<std::string, std::less<>> kGenericTypes{"application/octet-stream", "all/all", "all/allfiles",
                                                       "inode/directory"};

// "org.example.App.desktop" -> "org.example.app".
std::string identifierOf(std::string fileName) {
    // The suffix is removed only when something precedes it, so a bare ".desktop" stays as it is;
    // only ASCII letters are lowercased.
    if (fileName.size() > kDesktopSuffix.size() &&
        fileName.compare(fileName.size() - kDesktopSuffix.size(), kDesktopSuffix.size(), kDesktopSuffix) == 0)
        fileName.resize(fileName.size() - kDesktopSuffix.size());
    return asciiLowercased(fileName);
}

std::string resolvedPath(const std::string& path) {
    // realpath resolves links and allocates its result, which free releases; when resolution
    // fails, as for a missing file, the given path is standardized instead.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return standardizePath(resolved ? std::string(resolved.get()) : path);
}

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// True when `fileName` ("orvalis.desktop", "com.velmorrow.Orvalis.desktop") names an entry
// of this suite.
bool isSuiteFileName(const std::string& fileName) {
    const std::string identifier = identifierOf(fileName);
    // "com.velmorrow.Orvalis.desktop" lowercases to a bundle identifier, and
    // "orvalis-preview.desktop" gives a desktop file id; either one counts.
    return suiteBundleIdentifiers().count(identifier) || suiteDesktopFileIds().count(identifier);
}

bool isSuiteEntry(const workspace::DesktopEntry& entry, const std::string& resolved,
                  const std::set<std::string>& suitePaths) {
    // The resolved file's name also catches a link under another id that points at a suite file.
    return isSuiteFileName(entry.id) || isSuiteFileName(fileNameOf(resolved)) || suitePaths.count(resolved);
}

// The program that the Exec line starts, if it exists (found as a launch finds it).
bool programExists(const workspace::DesktopEntry& entry) { return workspace::programPath(entry).has_value(); }

}  // namespace

const std::set<std::string>& siblingPreviewerBundleIdentifiers() {
    // These are matched against the lowercased entry id with ".desktop" removed.
    static const std::set<std::string> identifiers{"com.velmorrow.kestrada", "com.velmorrow.hollowmere",
                                                   "com.velmorrow.tornquill"};
    return identifiers;
}

const std::set<std::string>& siblingPreviewerNames() {
    // These are matched against the normalized display name, so "Kestrada" or "Kestrada!" are
    // caught too.
    static const std::set<std::string> names{"kestrada", "hollowmere", "tornquill"};
    return names;
}

const std::set<std::string>& suiteBundleIdentifiers() {
    static const std::set<std::string> identifiers{"com.velmorrow.orvalis", "com.velmorrow.orvalis.orvalisextension",
                                                   "com.velmorrow.orvalis.orvalisthumbnailextension"};
    return identifiers;
}

const std::set<std::string>& suiteDesktopFileIds() {
    // packaging/orvalis.desktop and packaging/orvalis-preview.desktop, installed under these
    // names; the thumbnailer has no desktop entry.
    static const std::set<std::string> ids{"orvalis", "orvalis-preview"};
    return ids;
}

std::string normalizedApplicationName(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    // NFD splits an accented letter into its base letter and a combining mark. If getting the
    // normalizer or normalizing fails, the text stays composed, and accented letters survive whole
    // because they are still letters.
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = decompose->normalize(text, status);
        if (U_SUCCESS(status)) text = decomposed;
    }
    text.foldCase();
    icu::UnicodeString kept;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        // The index advances by one or two UTF-16 units, depending on whether the code point is a
        // surrogate pair.
        i += U16_LENGTH(c);
        // Diacritics went into combining marks above and are dropped with every other
        // character that is neither a letter nor a number.
        const int32_t category = U_GET_GC_MASK(c);
        // Only letters and numbers are kept, so "Bambu Studio" loses its space and becomes
        // "bambustudio".
        if (category & (U_GC_L_MASK | U_GC_N_MASK)) kept.append(c);
    }
    kept.toLower();
    std::string out;
    kept.toUTF8String(out);
    return out;
}

std::int64_t preferredApplicationRank(std::string_view name) {
    const std::string normalized = normalizedApplicationName(name);
    for (std::size_t i = 0; i < preferredApplicationNames.size(); ++i)
        if (preferredApplicationNames[i] == normalized) return static_cast<std::int64_t>(i);
    // Unknown names all tie at the maximum rank, so the sort orders them among themselves by
    // listed position.
    return std::numeric_limits<std::int64_t>::max();
}

bool declaresOnlyGenericSupport(const workspace::DesktopEntry& entry, const std::vector<std::string>& fileTypes,
                                const workspace::MimeDatabase& mime) {
    // An entry with no types is kept, since it does not claim generic support.
    if (entry.mimeTypes.empty()) return false;
    bool generic = false;
    for (const std::string& declared : entry.mimeTypes) {
        const std::string type = mime.canonical(declared);
        if (type.find('*') != std::string::npos || kGenericTypes.count(type)) {
            generic = true;
            continue;
        }
        // The entry names the file's type, or a type the file's type is a kind of.
        if (std::find(fileTypes.begin(), fileTypes.end(), type) != fileTypes.end()) return false;
    }
    // The result is true only if some type was generic and none matched; an entry listing only
    // unrelated specific types gives false.
    return generic;
}

std::set<std::string> suiteEntryPaths(const workspace::Workspace& workspace) {
    std::set<std::string> paths;
    for (const workspace::DesktopEntry& entry : workspace.installedEntries())
        if (isSuiteFileName(entry.id)) paths.insert(resolvedPath(entry.path));
    return paths;
}

std::optional<ExternalApplication> makeExternalApplication(const workspace::DesktopEntry& entry,
                                                           std::int64_t position,
                                                           const std::set<std::string>& suitePaths,
                                                           std::set<std::string>& seenPaths,
                                                           std::set<std::string>& seenIds,
                                                           const std::vector<std::string>& fileTypes,
                                                           const workspace::MimeDatabase& mime) {
    const std::string resolved = resolvedPath(entry.path);
    // Suite entries are rejected before the seen sets are updated, so they take no slot there.
    if (isSuiteEntry(entry, resolved, suitePaths)) return std::nullopt;
    // The same application listed again, also through another link or under another id.
    const bool newPath = seenPaths.insert(resolved).second;
    const bool newId = seenIds.insert(entry.id).second;
    if (!newPath || !newId) return std::nullopt;
    if (!programExists(entry)) return std::nullopt;
    if (declaresOnlyGenericSupport(entry, fileTypes, mime)) return std::nullopt;

    // When the name is empty, the file's stem is used: "foo.desktop" gives "foo".
    const std::string displayName = entry.name.empty() ? std::filesystem::path(entry.path).stem().string() : entry.name;
    // Sibling previewers are recognised by identifier and also by normalized name.
    if (siblingPreviewerBundleIdentifiers().count(identifierOf(entry.id))) return std::nullopt;
    if (siblingPreviewerNames().count(normalizedApplicationName(displayName))) return std::nullopt;

    return ExternalApplication{Url::fileURL(entry.path), displayName, entry.icon, position};
}

std::vector<ExternalApplication> loadApplications(const Url& fileURL, const workspace::Workspace& workspace) {
    const std::set<std::string> suitePaths = suiteEntryPaths(workspace);
    const workspace::MimeDatabase& mime = workspace.mimeDatabase();
    // The file's type and its ancestors are computed once and shared by every entry's generic
    // check.
    const std::vector<std::string> fileTypes = mime.typeAndAncestors(mime.typeForFile(fileURL.path()));
    std::set<std::string> seenPaths, seenIds;
    std::vector<ExternalApplication> applications;
    std::int64_t position = 0;
    for (const workspace::DesktopEntry& entry : workspace.applicationsForFile(fileURL)) {
        if (auto application =
                makeExternalApplication(entry, position, suitePaths, seenPaths, seenIds, fileTypes, mime))
            applications.push_back(std::move(*application));
        // The position counts every listed entry, including skipped ones, so it keeps the
        // workspace's order.
        ++position;
    }
    // std::sort is not stable, but positions are unique, so ties in rank are fully decided by
    // listed order: rank 0, then rank 2, then unranked entries by position.
    std::sort(applications.begin(), applications.end(), [](const ExternalApplication& a, const ExternalApplication& b) {
        const auto rankA = preferredApplicationRank(a.displayName), rankB = preferredApplicationRank(b.displayName);
        return rankA != rankB ? rankA < rankB : a.systemOrder < b.systemOrder;
    });
    return applications;
}

}  // namespace orvalis::ApplicationDiscovery
