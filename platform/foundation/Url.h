#pragma once
// URLs as the system uses them: file URLs with path operations, and the lenient RFC 3986
// component split that the resource check needs. Plain values; thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

class Url {
public:
    Url() = default;

    // A file URL for an absolute path ("/a/b"); a relative path is taken against the
    // current directory. The path is kept as given (not standardized).
    static Url fileURL(std::string_view path, bool isDirectory = false);
    // Parses "scheme:..." text: "file:///x%20y.gltf" gives a file URL with path "/x y.gltf".
    // Text without a scheme, or with a malformed percent escape, gives none.
    static std::optional<Url> parse(std::string_view text);

    bool isFileURL() const { return scheme_ == "file"; }
    bool empty() const { return scheme_.empty(); }
    const std::string& scheme() const { return scheme_; }
    // For file URLs: the decoded path, without a trailing slash (except "/").
    // For other URLs: the decoded path part of the text.
    std::string path() const;
    bool hasDirectoryPath() const { return isDirectory_; }
    // "file:///a/b%20c" for file URLs; the text as parsed otherwise.
    std::string absoluteString() const;

    std::string lastPathComponent() const;
    // The text after the last "." of the last component, "" when there is none.
    std::string pathExtension() const;
    Url deletingLastPathComponent() const;
    Url appendingPathComponent(std::string_view component, bool isDirectory = false) const;
    // "." and ".." segments resolved, repeated slashes collapsed.
    Url standardized() const;

    friend bool operator==(const Url&, const Url&) = default;

private:
    std::string scheme_;
    std::string host_;
    std::string path_;  // decoded
    std::string rest_;  // query and fragment of non-file URLs, as written
    bool hasAuthority_ = false;  // non-file URLs: the text had "//" after the scheme
    bool isDirectory_ = false;
};

// RFC 3986 components of a URI reference, each present (possibly empty) or absent.
struct UrlComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> host;  // present when the text has an authority ("//...")
    std::string path;                 // as written (not decoded)
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Lenient, as current systems parse: blanks and non-ASCII bytes are part of the path.
    // None for text with a malformed percent escape.
    static std::optional<UrlComponents> parse(std::string_view text);
};

// "%20" -> " "; none for a malformed escape ("%", "%4", "%zz").
std::optional<std::string> percentDecode(std::string_view text);
// Percent-encodes what may not stand in a URL path (blank, %, ?, #, non-ASCII, controls).
std::string percentEncodePath(std::string_view path);
// Resolves "." and ".." segments and repeated slashes of a path; ".." above "/" stays at "/".
std::string standardizePath(std::string_view path);

}  // namespace orvalis
