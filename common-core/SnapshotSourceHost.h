#pragma once
// The model-sharing site a page snapshot comes from. The raw texts of `printables` and
// `makerworld` are the sites' host names, read from the standard user defaults
// ("snapshotPrintablesHost", "snapshotMakerWorldHost"; trimmed, lower-cased); while a
// host name is not set its case has an empty raw text, is never classified and never
// built from a raw text. `unknown` is "unknown". Thread-safe.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common-core/TextEnum.h"

namespace orvalis {

enum class SnapshotSourceHost { printables, makerworld, unknown };

inline constexpr std::string_view printablesHostKey = "snapshotPrintablesHost";
inline constexpr std::string_view makerworldHostKey = "snapshotMakerWorldHost";

std::string rawValue(SnapshotSourceHost host);

template <>
struct TextEnumCases<SnapshotSourceHost> {
    static constexpr std::array<SnapshotSourceHost, 3> all{SnapshotSourceHost::printables,
                                                           SnapshotSourceHost::makerworld,
                                                           SnapshotSourceHost::unknown};
};

namespace SnapshotSourceHosts {

// The site whose host name occurs in the host of `hostText` parsed as URL components,
// or, when it has none, in the whole text (lower-cased, plain substring test; the first
// site is tried first). None, and anything else, is `unknown`.
SnapshotSourceHost classify(std::optional<std::string_view> hostText);

// The host of `urlText` parsed as URL components, in its letter case as written; none for
// none, for a text that does not parse and for one without a host.
std::optional<std::string> extractHost(std::optional<std::string_view> urlText);

}  // namespace SnapshotSourceHosts

}  // namespace orvalis

template <>
struct std::hash<orvalis::SnapshotSourceHost> {
    std::size_t operator()(orvalis::SnapshotSourceHost value) const noexcept {
        return std::hash<std::string>{}(orvalis::rawValue(value));
    }
};
