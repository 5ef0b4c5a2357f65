/*
 * Keeps one process-wide registry, under one mutex, of paths granted by bookmark resolution and of
 * open-access counts per path. start standardizes the URL's path and opens an access only for a
 * granted path that is readable right now; stop undoes one start, and isAccessing reports whether
 * any remain.
 */
#include "platform/foundation/SecurityScopedAccess.h"

#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalis {
namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string> granted;
    // Counts of started accesses per standardized path; an entry is erased when its count reaches
    // zero, so its presence alone means accessing.
    std::map<std::string, int> open;
};

Registry& registry() {
    static Registry* instance = new Registry();  // never destroyed: loads may use it until exit
    return *instance;
}

bool isReadable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    // A directory must be both readable and searchable to count as readable.
    const int mode = S_ISDIR(info.st_mode) ? (R_OK | X_OK) : R_OK;
    return ::access(path.c_str(), mode) == 0;
}

}  // namespace

bool SecurityScopedAccess::start(const Url& url) {
    if (!url.isFileURL()) return false;
    const std::string path = url.standardized().path();
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // The granted path must equal the standardized path byte for byte, so a grant of "/a/../b"
    // never matches a URL for "/b".
    if (!reg.granted.count(path) || !isReadable(path)) return false;
    ++reg.open[path];
    return true;
}

void SecurityScopedAccess::stop(const Url& url) {
    if (!url.isFileURL()) return;
    const std::string path = url.standardized().path();
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto found = reg.open.find(path);
    if (found == reg.open.end()) return;
    // A stop without a matching start finds no entry and is ignored.
    if (--found->second == 0) reg.open.erase(found);
}

bool SecurityScopedAccess::isAccessing(const Url& url) {
    const std::string path = url.standardized().path();
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.open.count(path) != 0;
}

void SecurityScopedAccess::grantResolvedPath(const std::string& path) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.granted.insert(path);
}

}  // namespace orvalis
