/*
 * Splits URL text into raw components, percent-decodes the path and builds a Url from them. File
 * URLs keep an absolute decoded path without trailing slashes plus a directory flag, which
 * absoluteString turns back into a slash after re-encoding. Other schemes also keep the host and
 * the query and fragment text. Path operations change only the path and the flag of a copy.
 */
#include "platform/foundation/Url.h"

#include <cctype>
#include <unistd.h>
#include <vector>

#include "platform/foundation/Text.h"

namespace orvalis {
namespace {

// Value of one hex digit in either case, or -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSchemeStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    // When getcwd fails, e.g. for a directory path longer than the 4096-byte buffer, relative
    // paths are taken against "/".
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
    return buffer.data();
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // An escape needs two more characters, so a "%" in the last two positions fails: "a%4"
        // gives none.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // Decoded bytes may be anything, "/" and NUL included: "a%2Fb" gives "a/b".
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

std::string percentEncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' is not kept, so it becomes "%25" and decoding the output gives the input back.
        const bool keep = std::isalnum(byte) || std::string_view("/-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
        if (keep) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

std::string standardizePath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // Using <= also visits the part after the last slash. Empty segments, from "//" or a trailing
    // "/", are dropped along with ".".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == ".") {
            // skip
        } else if (segment == "..") {
            // ".." cancels the previous real segment. With none left, it is dropped in an absolute
            // path ("/.." gives "/") and kept in a relative one ("a/../.." gives "..").
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(segment);
        } else {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(segments[i]);
    }
    // Nothing left means the root or the current directory, so "" gives ".".
    if (out.empty()) out = absolute ? "/" : ".";
    return out;
}

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    UrlComponents parts;
    std::string_view rest = text;

    // scheme ":" — only when the colon comes before any "/", "?" or "#".
    const std::size_t colon = rest.find(':');
    const std::size_t delimiter = rest.find_first_of("/?#");
    // Only a colon before the first "/", "?" or "#" can end a scheme: "a/b:c" has none, and "x:y"
    // has scheme "x".
    if (colon != std::string_view::npos && colon > 0 && (delimiter == std::string_view::npos || colon < delimiter) &&
        isSchemeStart(rest[0])) {
        bool valid = true;
        // An invalid scheme character leaves the scheme absent and the whole text, colon included,
        // as the path.
        for (std::size_t i = 1; i < colon; ++i) valid = valid && isSchemeChar(rest[i]);
        if (valid) {
            parts.scheme = std::string(rest.substr(0, colon));
            rest.remove_prefix(colon + 1);
        }
    }
    // The fragment is cut first, so a "?" after "#" belongs to the fragment.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        // The host is everything up to the next slash, unsplit; "//h" leaves an empty path.
        parts.host = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    parts.path = std::string(rest);

    // A malformed percent escape anywhere makes the text unparsable.
    for (const auto* piece : {&parts.path}) {
        if (!percentDecode(*piece)) return std::nullopt;
    }
    for (const auto* piece : {&parts.host, &parts.query, &parts.fragment}) {
        if (*piece && !percentDecode(**piece)) return std::nullopt;
    }
    return parts;
}

Url Url::fileURL(std::string_view path, bool isDirectory) {
    Url url;
    url.scheme_ = "file";
    std::string full(path);
    // Relative text is joined to the current directory: "docs/" under "/home/u" gives
    // "/home/u/docs", flagged as a directory.
    if (full.empty() || full.front() != '/') full = currentDirectory() + "/" + full;
    if (full.size() > 1 && full.back() == '/') isDirectory = true;
    url.path_ = withoutTrailingSlash(std::move(full));
    url.isDirectory_ = isDirectory;
    return url;
}

std::optional<Url> Url::parse(std::string_view text) {
    auto parts = UrlComponents::parse(text);
    if (!parts || !parts->scheme) return std::nullopt;
    Url url;
    url.scheme_ = asciiLowercased(*parts->scheme);
    auto decoded = percentDecode(parts->path);
    if (!decoded) return std::nullopt;
    if (url.scheme_ == "file") {
        // Only an empty host or "localhost" is accepted, and the decoded path must be absolute:
        // "file:x" gives none, while "file:/x" is accepted.
        if (parts->host && !parts->host->empty() && *parts->host != "localhost") return std::nullopt;
        if (decoded->empty() || decoded->front() != '/') return std::nullopt;
        url.isDirectory_ = decoded->size() > 1 && decoded->back() == '/';
        url.path_ = withoutTrailingSlash(std::move(*decoded));
        return url;
    }
    // Host, query and fragment stay as written; only the path is decoded.
    url.hasAuthority_ = parts->host.has_value();
    url.host_ = parts->host.value_or("");
    url.path_ = std::move(*decoded);
    if (parts->query) url.rest_ += "?" + *parts->query;
    if (parts->fragment) url.rest_ += "#" + *parts->fragment;
    return url;
}

std::string Url::path() const { return path_; }

std::string Url::absoluteString() const {
    if (isFileURL()) {
        std::string text = "file://" + percentEncodePath(path_);
        if (isDirectory_ && path_ != "/") text.push_back('/');
        return text;
    }
    if (scheme_.empty()) return {};
    // "https://host/path" keeps its authority; "mailto:a@b" and other opaque texts have none.
    const std::string authority = hasAuthority_ ? "//" + host_ : std::string();
    // The path is encoded anew, so an escape such as "%2F" in the parsed text comes back as "/".
    return scheme_ + ":" + authority + percentEncodePath(path_) + rest_;
}

std::string Url::lastPathComponent() const {
    // The root is its own last component; a path without a slash, "" included, is returned whole.
    if (path_ == "/") return "/";
    const std::size_t slash = path_.find_last_of('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string Url::pathExtension() const {
    const std::string last = lastPathComponent();
    const std::size_t dot = last.find_last_of('.');
    // A leading dot (".bashrc") or a trailing one ("a.") gives no extension; "a.tar.gz" gives
    // "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return {};
    return last.substr(dot + 1);
}

Url Url::deletingLastPathComponent() const {
    Url url = *this;
    const std::size_t slash = path_.find_last_of('/');
    if (slash == std::string::npos || path_ == "/") {
        url.path_ = path_ == "/" ? "/.." : "";
    } else {
        // "/a/b" gives "/a" and "/a" gives "/"; the result is always flagged as a directory.
        url.path_ = slash == 0 ? "/" : path_.substr(0, slash);
    }
    url.isDirectory_ = true;
    return url;
}

Url Url::appendingPathComponent(std::string_view component, bool isDirectory) const {
    Url url = *this;
    std::string path = path_;
    if (path.empty() || path.back() != '/') path.push_back('/');
    std::string_view piece = component;
    while (!piece.empty() && piece.front() == '/') piece.remove_prefix(1);
    path.append(piece);
    if (path.size() > 1 && path.back() == '/') isDirectory = true;
    url.path_ = withoutTrailingSlash(std::move(path));
    url.isDirectory_ = isDirectory;
    return url;
}

Url Url::standardized() const {
    Url url = *this;
    // Only the path changes; the directory flag and the other parts are kept.
    url.path_ = standardizePath(path_);
    return url;
}

}  // namespace orvalis
