/*
 * Resolves per-user folders. The home folder comes from a test source or from the password entry
 * of getuid. Each XDG folder is its environment variable when that is absolute, and otherwise a
 * fixed subpath of that home. The executable's name and folder are read from the /proc/self/exe
 * link, and the Application Support folder appends a bundle identifier or the executable's name to
 * the data home.
 */
#include "platform/foundation/SystemFolders.h"

#include <cstdlib>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestOverride.h"

namespace orvalis {
namespace {

TestOverride<SystemFolders::HomeSource>& homeOverride() {
    static TestOverride<SystemFolders::HomeSource> source;
    return source;
}

std::optional<std::string> passwordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may report no limit (-1); 16384 bytes is then the first size tried.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // Doubles the buffer on ERANGE while it is under 1 MiB, e.g. 16384, 32768, and so on up to
        // 1048576; an ERANGE after that falls to the next line and gives none.
        if (status == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // Also none when the entry exists but its home directory is empty.
        if (status != 0 || !found || !found->pw_dir || found->pw_dir[0] == '\0') return std::nullopt;
        return std::string(found->pw_dir);
    }
}

Result<std::string> underHome(const char* variable, const char* relative) {
    // A relative or empty value falls through to the home-based default.
    if (const char* value = std::getenv(variable); value && value[0] == '/') return std::string(value);
    auto home = SystemFolders::realHomeDirectory();
    if (!home)
        return fail(kSystemFoldersErrorDomain, kSystemFoldersNoHome,
                    "The home folder of user id " + std::to_string(::getuid()) + " is unknown.");
    std::string path = *home;
    // One trailing slash is dropped, so "/home/u/" gives "/home/u/.cache".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path + "/" + relative;
}

}  // namespace

std::optional<std::string> SystemFolders::realHomeDirectory() {
    if (const auto source = homeOverride().get()) {
        auto home = (*source)();
        // A test source that returns an empty string counts as no home.
        if (!home || home->empty()) return std::nullopt;
        return home;
    }
    return passwordDatabaseHome();
}

void SystemFolders::setRealHomeSourceForTesting(HomeSource source) {
    homeOverride().set(source ? std::optional(std::move(source)) : std::nullopt);
}

Result<std::string> SystemFolders::dataHome() { return underHome("XDG_DATA_HOME", ".local/share"); }

Result<std::string> SystemFolders::configHome() { return underHome("XDG_CONFIG_HOME", ".config"); }

namespace {

std::string executablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminator, so the string is built from the returned length; a failure
    // gives "".
    if (length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string SystemFolders::executableName() {
    const std::string path = executablePath();
    const auto slash = path.find_last_of('/');
    // A path without a slash, "" included, is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SystemFolders::executableDirectory() {
    const std::string path = executablePath();
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    // "/app" gives "/", and "/usr/bin/app" gives "/usr/bin".
    return slash == 0 ? "/" : path.substr(0, slash);
}

Result<std::string> SystemFolders::cacheHome() { return underHome("XDG_CACHE_HOME", ".cache"); }

Result<std::string> SystemFolders::applicationSupportDirectory() {
    auto base = dataHome();
    // The error from dataHome is passed on unchanged.
    if (!base) return base;
    // executableName runs even when an identifier exists, because value_or takes its argument
    // already evaluated.
    std::string name = Bundle::main().identifier().value_or(executableName());
    // Falls back when the name would not be a single folder under the data home, e.g. an
    // identifier "a/b".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) name = "orvalis";
    return *base + "/" + name;
}

}  // namespace orvalis
