/*
 * Resolves the two sites' host names from the standard user defaults and matches host texts
 * against them. rawValue reads the defaults on every call, so classify follows a changed setting
 * at once. classify and extractHost share hostOf to pull the host out of a text parsed as URL
 * components.
 */
#include "common-core/SnapshotSourceHost.h"

#include "common-core/internal/UrlAuthority.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/TextTrim.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis {
namespace {

std::string configuredHost(std::string_view key) {
    const auto value = UserDefaults::standard().stringForKey(key);
    // An unset key gives an empty name, which classify skips and fromRawValue never matches.
    return value ? asciiLowercased(TextTrim::trimmed(*value)) : std::string();
}

// The host of parsed components; an empty authority counts as no host.
std::optional<std::string> hostOf(std::string_view text) {
    const auto parts = UrlComponents::parse(text);
    if (!parts || !parts->host) return std::nullopt;
    const std::string_view host = UrlAuthority::host(*parts->host);
    if (host.empty()) return std::nullopt;
    return std::string(host);
}

}  // namespace

std::string rawValue(SnapshotSourceHost host) {
    switch (host) {
        case SnapshotSourceHost::printables: return configuredHost(printablesHostKey);
        case SnapshotSourceHost::makerworld: return configuredHost(makerworldHostKey);
        case SnapshotSourceHost::unknown: return "unknown";
    }
    // Reached only for a value outside the three cases.
    return "unknown";
}

namespace SnapshotSourceHosts {

SnapshotSourceHost classify(std::optional<std::string_view> hostText) {
    if (!hostText) return SnapshotSourceHost::unknown;
    // When the text yields no host, the whole text is lower-cased and tested instead.
    const std::string subject = asciiLowercased(hostOf(*hostText).value_or(std::string(*hostText)));
    for (const auto site : {SnapshotSourceHost::printables, SnapshotSourceHost::makerworld}) {
        const std::string name = rawValue(site);
        // This is a plain containment test: a configured "example.com" also matches
        // "cdn.example.com".
        if (!name.empty() && subject.find(name) != std::string::npos) return site;
    }
    return SnapshotSourceHost::unknown;
}

std::optional<std::string> extractHost(std::optional<std::string_view> urlText) {
    if (!urlText) return std::nullopt;
    return hostOf(*urlText);
}

}  // namespace SnapshotSourceHosts

}  // namespace orvalis
