#pragma once
// The shared-mime-info database as far as choosing applications needs it: a file's type
// from its name (the "globs2" files), the types a type is a kind of ("subclasses") and
// alias names ("aliases"), merged over the data folders' "mime/" folders. Contents are not
// sniffed. Immutable once loaded; thread-safe.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::workspace {

class MimeDatabase {
public:
    // Reads `<folder>/mime/` of each folder, most important first. Missing or unreadable
    // files count as empty.
    static MimeDatabase load(const std::vector<std::string>& dataFolders);

    // The type of a file name by its glob patterns (highest weight, then the longest
    // pattern; case-insensitive unless the pattern says otherwise); "application/octet-stream"
    // when none matches.
    std::string typeForFileName(std::string_view fileName) const;
    // "inode/directory" for a folder, else typeForFileName of the last path component.
    std::string typeForFile(const std::string& path) const;
    // The canonical name of a type that may be an alias; types are compared in lower case.
    std::string canonical(std::string_view type) const;
    // The type followed by every type it is a kind of, nearest first, each once: the
    // declared parents, text/plain for text types, and application/octet-stream last for
    // every type that is not an inode type.
    std::vector<std::string> typeAndAncestors(std::string_view type) const;

private:
    struct Glob {
        int weight;
        std::string type;
        std::string pattern;
        bool caseSensitive;
    };
    std::vector<Glob> globs_;
    std::map<std::string, std::vector<std::string>> parents_;
    std::map<std::string, std::string> aliases_;
};

}  // namespace orvalis::workspace
