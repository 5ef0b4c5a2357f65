/*
 * Builds a MIME lookup from the shared-mime-info files found under each data folder's "mime/"
 * folder, then answers queries from three tables that only load fills: globs_, parents_ and
 * aliases_. load walks the folders in the given order. Globs, subclasses and aliases are merged,
 * and a folder's __NOGLOBS__ entry hides that type's globs in later folders. typeForFileName scans
 * every glob for the best match. typeAndAncestors walks parents_ breadth-first, passing every name
 * through canonical.
 */
#include "platform/workspace/MimeDatabase.h"

#include <algorithm>
#include <fnmatch.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "platform/foundation/Text.h"
#include "platform/workspace/internal/TextFile.h"

namespace orvalis::workspace {
namespace {

// Empty fields are kept, so "50:text/plain:*.txt" gives three fields, a line without the separator
// gives one, and a trailing separator gives an empty last field.
std::vector<std::string> splitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

template <class Each>
void forEachLine(const std::string& path, Each each) {
    // A missing or unreadable file reads as empty text, so `each` is never called for it.
    std::istringstream in(readTextFile(path).value_or(std::string()));
    std::string line;
    while (std::getline(in, line)) {
        // Dropping a trailing CR lets CRLF files parse like LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        each(line);
    }
}

constexpr std::string_view kOctetStream = "application/octet-stream";

}  // namespace

MimeDatabase MimeDatabase::load(const std::vector<std::string>& dataFolders) {
    MimeDatabase db;
    // A type whose globs a more important folder replaced (__NOGLOBS__) takes none from
    // the folders below it.
    std::set<std::string> globsReplaced;
    for (const std::string& folder : dataFolders) {
        const std::string mime = folder + "/mime/";
        std::set<std::string> replacedHere;
        std::vector<Glob> found;
        forEachLine(mime + "globs2", [&](const std::string& line) {
            const auto fields = splitFields(line, ':');
            if (fields.size() < 3 || fields[1].empty() || fields[2].empty()) return;
            const std::string type = asciiLowercased(fields[1]);
            if (fields[2] == "__NOGLOBS__") {
                replacedHere.insert(type);
                return;
            }
            // A weight that std::stoi cannot parse throws, and that drops the whole line.
            int weight = 50;
            try {
                weight = std::stoi(fields[0]);
            } catch (...) {
                return;
            }
            // Any text containing "cs" in the fourth field marks the pattern case-sensitive.
            const bool cs = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
            found.push_back({weight, type, fields[2], cs});
        });
        // Only folders seen before this one can hide globs, so a folder's own __NOGLOBS__ never
        // drops globs it lists itself.
        for (Glob& glob : found)
            if (!globsReplaced.count(glob.type)) db.globs_.push_back(std::move(glob));
        globsReplaced.insert(replacedHere.begin(), replacedHere.end());

        forEachLine(mime + "subclasses", [&](const std::string& line) {
            const auto space = line.find(' ');
            if (space == std::string::npos) return;
            auto& list = db.parents_[asciiLowercased(line.substr(0, space))];
            const std::string parent = asciiLowercased(line.substr(space + 1));
            // Parents from every folder are appended in folder order, and each parent is kept
            // once.
            if (std::find(list.begin(), list.end(), parent) == list.end()) list.push_back(parent);
        });
        forEachLine(mime + "aliases", [&](const std::string& line) {
            const auto space = line.find(' ');
            if (space == std::string::npos) return;
            // emplace keeps an existing key, so the alias from the first folder that names it
            // wins.
            db.aliases_.emplace(asciiLowercased(line.substr(0, space)), asciiLowercased(line.substr(space + 1)));
        });
    }
    return db;
}

std::string MimeDatabase::typeForFileName(std::string_view fileName) const {
    const std::string name(fileName);
    const std::string lowered = asciiLowercased(fileName);
    const Glob* best = nullptr;
    for (const Glob& glob : globs_) {
        const bool matches = glob.caseSensitive ? ::fnmatch(glob.pattern.c_str(), name.c_str(), 0) == 0
                                                : ::fnmatch(asciiLowercased(glob.pattern).c_str(), lowered.c_str(), 0) == 0;
        if (!matches) continue;
        // On equal weight the longer pattern wins: at weight 50, "*.tar.gz" beats "*.gz". With
        // equal weight and length, the earlier glob stays because the comparison is strict.
        if (!best || glob.weight > best->weight ||
            (glob.weight == best->weight && glob.pattern.size() > best->pattern.size()))
            best = &glob;
    }
    return best ? canonical(best->type) : std::string(kOctetStream);
}

std::string MimeDatabase::typeForFile(const std::string& path) const {
    struct stat info {};
    // stat follows links, so a link to a folder counts as a directory. A failed stat falls through
    // to the name lookup.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "inode/directory";
    const auto slash = path.find_last_of('/');
    return typeForFileName(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string MimeDatabase::canonical(std::string_view type) const {
    std::string lowered = asciiLowercased(type);
    const auto alias = aliases_.find(lowered);
    return alias == aliases_.end() ? lowered : alias->second;
}

std::vector<std::string> MimeDatabase::typeAndAncestors(std::string_view type) const {
    std::vector<std::string> order{canonical(type)};
    // order grows inside the loop, and indexing by position keeps the walk valid as it grows:
    // nearest types first, each once.
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::vector<std::string> next;
        if (const auto found = parents_.find(order[i]); found != parents_.end())
            for (const std::string& parent : found->second) next.push_back(canonical(parent));
        if (order[i].rfind("text/", 0) == 0 && order[i] != "text/plain") next.push_back("text/plain");
        for (std::string& parent : next)
            if (parent != kOctetStream && std::find(order.begin(), order.end(), parent) == order.end())
                order.push_back(std::move(parent));
    }
    // For example, "text/html" with no declared parents gives [text/html, text/plain,
    // application/octet-stream]. An inode type gets nothing appended.
    if (order.front().rfind("inode/", 0) != 0 && order.front() != kOctetStream) order.emplace_back(kOctetStream);
    return order;
}

}  // namespace orvalis::workspace
