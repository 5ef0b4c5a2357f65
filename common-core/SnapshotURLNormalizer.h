#pragma once
// Turns page, download and image addresses into the comparison keys under which web
// snapshots are filed: host in lower case, no query or fragment, no final "/". Thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace orvalis::SnapshotURLNormalizer {

// None for none, for a text that is blank after trimming, and for a text that does not
// parse as URL components. The untrimmed text is what gets parsed. Only the host changes
// letter case; a path of "/" keeps it, a longer path loses one final "/".
std::optional<std::string> normalize(std::optional<std::string_view> urlText);

}  // namespace orvalis::SnapshotURLNormalizer
