#include "common-core/SnapshotURLNormalizer.h"

#include "common-core/internal/UrlAuthority.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/TextTrim.h"
#include "platform/foundation/Url.h"

namespace orvalis::SnapshotURLNormalizer {

std::optional<std::string> normalize(std::optional<std::string_view> urlText) {
    if (!urlText || TextTrim::trimmed(*urlText).empty()) return std::nullopt;
    const auto parts = UrlComponents::parse(*urlText);
    if (!parts) return std::nullopt;

    std::string path = parts->path;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // Components that cannot be written back as one text: a host followed by a relative
    // path, or a path that would read as an authority.
    if (parts->host && !path.empty() && path.front() != '/') return std::nullopt;
    if (!parts->host && path.rfind("//", 0) == 0) return std::nullopt;

    std::string text;
    if (parts->scheme) text += *parts->scheme + ":";
    if (parts->host) {
        std::string authority = *parts->host;
        const auto range = UrlAuthority::hostRange(authority);
        for (std::size_t i = range.offset; i < range.offset + range.length; ++i)
            authority[i] = asciiLowercase(authority[i]);
        text += "//" + authority;
    }
    text += path;
    return text;
}

}  // namespace orvalis::SnapshotURLNormalizer
