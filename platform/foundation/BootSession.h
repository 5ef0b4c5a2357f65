#pragma once
// The identifier of the current boot session: the kernel's boot_id
// (/proc/sys/kernel/random/boot_id) without its line break. Tests may replace the source.
// Thread-safe.

#include <functional>
#include <optional>
#include <string>

namespace orvalis {

class BootSession {
public:
    using Source = std::function<std::optional<std::string>()>;

    // The current boot session's identifier as its source gives it; none when the source
    // cannot be read or is empty.
    static std::optional<std::string> identifier();
    // Reads an identifier file: its content up to the end, one trailing line break removed;
    // none when unreadable or empty. (The kernel reports the file's size as 0: it is read,
    // never sized by stat.)
    static std::optional<std::string> readIdentifierFile(const std::string& path);
    // Replaces the source (tests); an empty function restores the kernel's file.
    static void setSourceForTesting(Source source);
};

}  // namespace orvalis
