#pragma once
// The folders a process keeps its files in: the user's real home folder (from the password
// database, not $HOME, which a sandbox or a caller may have changed), the XDG data and
// configuration folders, and the executable's own Application Support folder.
// Thread-safe; the testing hook must be set before the folders are used concurrently.

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace orvalis {

// The error domain of this layer.
inline constexpr const char* kSystemFoldersErrorDomain = "SystemFolders";

// Codes of kSystemFoldersErrorDomain.
enum SystemFoldersErrorCode : int {
    kSystemFoldersNoHome = 1,  // the real user id has no home folder
};

class SystemFolders {
public:
    using HomeSource = std::function<std::optional<std::string>()>;

    // The home directory of the password-database entry of getuid(); none when there is no
    // entry or it names no home directory.
    static std::optional<std::string> realHomeDirectory();
    // Replaces the password-database lookup (tests, so that nothing is written into the real
    // home folder); an empty function restores it.
    static void setRealHomeSourceForTesting(HomeSource source);

    // $XDG_DATA_HOME when it is an absolute path, else ".local/share" under the real home.
    [[nodiscard]] static Result<std::string> dataHome();
    // $XDG_CONFIG_HOME when it is an absolute path, else ".config" under the real home.
    [[nodiscard]] static Result<std::string> configHome();
    // $XDG_CACHE_HOME when it is an absolute path, else ".cache" under the real home.
    [[nodiscard]] static Result<std::string> cacheHome();
    // The running executable's file name ("OrvalisExtension"); "" when unknown.
    static std::string executableName();
    // The folder that holds the running executable ("/usr/bin"); "" when unknown.
    static std::string executableDirectory();
    // The executable's own Application Support folder: the data home plus the main bundle's
    // identifier, or the executable's name when it has no bundle. Not created here.
    [[nodiscard]] static Result<std::string> applicationSupportDirectory();
};

}  // namespace orvalis
