/*
 * Keeps each domain's values as a binary property list file and caches them in one DomainState per
 * domain in this process. A registry of weak pointers hands that state to every UserDefaults
 * object of the domain, so they share one cache, one mutex and one subscriber list. Reads call
 * refreshLocked, which reloads the file only when its stat signature changed and compares old and
 * new values to find the keys that changed. Writes hold the state's mutex, then an exclusive lock
 * on the folder, refresh, change a copy of the values, encode it and replace the file. Subscribers
 * are copied while the mutex is held and called only after it is released.
 */
#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SystemFolders.h"

namespace orvalis {
namespace {

// A function-local static: the logger is built on first use, and C++ makes that first construction
// safe when several threads race to it.
const Logger& defaultsLog() {
    static const Logger logger("com.velmorrow.Orvalis", "UserDefaults");
    return logger;
}

// What identifies one version of the file: a write by anyone replaces it (new inode), and
// size and modification time catch writers that rewrite it in place.
struct FileSignature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // Nanoseconds since the epoch, built in signatureOf as seconds × 1000000000 plus the
    // nanosecond part.
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileSignature&, const FileSignature&) = default;
};

// Any stat failure, or an empty path, gives the default signature with `exists` false, so a
// missing file and a file that cannot be stat'ed compare equal. For example, an st_mtim of 12 s
// and 500 ns gives a modifiedNs of 12000000500.
FileSignature signatureOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
    return FileSignature{true, info.st_dev, info.st_ino, info.st_size,
                         static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// A domain as one file name: no folder separators, no hidden or special names.
std::string fileNameFor(const std::string& domain) {
    std::string name;
    // '%' is escaped as well as '/', so the mapping stays one-to-one: "a/b" becomes "a%2Fb.plist",
    // while a domain spelled "a%2Fb" becomes "a%252Fb.plist" and cannot collide with it.
    for (char c : domain) {
        if (c == '/' || c == '%' || c == '\0')
            name += c == '/' ? "%2F" : c == '%' ? "%25" : "%00";
        else
            name += c;
    }
    // Only the first character is rewritten: ".x" becomes "%2Ex.plist".
    if (!name.empty() && name.front() == '.') name = "%2E" + name.substr(1);
    return name + ".plist";
}

// An empty result leaves the state's path empty, and write then treats the domain as not
// persistent.
std::string defaultsFolder() {
    auto config = SystemFolders::configHome();
    return config ? *config + "/orvalis" : std::string();
}

using Callback = std::function<void(const std::string&)>;

// Shared by every UserDefaults object of one domain in this process.
struct DomainState {
    // Guards every other member of the state.
    std::mutex mutex;
    std::string domain;
    std::string folder;
    std::string path;
    PropertyList::Dictionary values;
    // The signature as of the last load, or as of this process's own last write.
    FileSignature signature;
    // False until the first refresh. That first refresh reports no changed keys, because there is
    // nothing earlier to compare against.
    bool loaded = false;
    // The file exists but could not be read: it is kept aside before anything replaces it.
    bool unreadable = false;
    // Starts at 1 and only increases, so a subscriber id is never reused within one state.
    std::uint64_t nextSubscriber = 1;
    // Held by shared_ptr so a notifier can copy the callbacks out and call them after unlocking,
    // even while an unsubscribe erases the map entry.
    std::map<std::uint64_t, std::shared_ptr<Callback>> subscribers;

    // Loads the file again when it changed since the last load; returns the keys whose
    // values changed. Holds `mutex`.
    std::vector<std::string> refreshLocked() {
        const FileSignature now = signatureOf(path);
        // Skips the read entirely when the file has the signature recorded at the last load or
        // write.
        if (loaded && now == signature) return {};
        PropertyList::Dictionary fresh;
        // Cleared first: a successful load or a missing file leaves it false.
        unreadable = false;
        if (now.exists) {
            auto bytes = readPropertyListFile(path);
            // A read failure is carried into `decoded`, so the log line below has a single error
            // message to report.
            auto decoded = bytes ? decodePropertyList(*bytes) : Result<PropertyList>(fail(bytes.error()));
            if (decoded && decoded->asDictionary()) {
                fresh = std::move(*decoded->asDictionary());
            } else if (bytes || !(bytes.error().domain == "NSPOSIXErrorDomain" && bytes.error().code == ENOENT)) {
                // A file that vanished between stat and read (ENOENT) counts as empty. Any other
                // read failure, a decode failure, or a top level that is not a dictionary marks
                // the file unreadable, and the values become empty.
                unreadable = true;
                defaultsLog().error("Unable to read the defaults of %{public}s: %{public}s",
                                    {domain, decoded ? std::string("the top level is not a dictionary")
                                                     : decoded.error().message});
            }
        }
        std::vector<std::string> changed;
        if (loaded) {
            for (const auto& [key, value] : fresh) {
                auto old = values.find(key);
                // Uses PropertyList equality. For example, old {a:1, b:2} and fresh {a:1, b:3,
                // c:4} give b and c here.
                if (old == values.end() || !(old->second == value)) changed.push_back(key);
            }
            // Keys that exist only in the old values are reported after the added or changed ones.
            for (const auto& [key, value] : values)
                if (!fresh.count(key)) changed.push_back(key);
        }
        values = std::move(fresh);
        // Recorded even when the file was unreadable, so the same broken file is not read and
        // logged again on every read.
        signature = now;
        loaded = true;
        return changed;
    }

    // Renames the unreadable file to "<name>.damaged" (a fresh name when an earlier copy
    // holds that one) so that a write cannot replace it; true when it is out of the way.
    // Holds `mutex`.
    bool keepUnreadableFileAside() {
        // ENOENT counts as success: there is no file left that needs protecting.
        auto aside = keepDamagedFileAside(path);
        if (!aside && aside.error().code != ENOENT) {
            defaultsLog().error("Unable to keep the unreadable defaults of %{public}s aside: %{public}s",
                                {domain, aside.error().message});
            return false;
        }
        if (aside) defaultsLog().error("The unreadable defaults of %{public}s are kept as %{public}s", {domain, *aside});
        // Cleared only once the file is set aside or gone, which lets the write go ahead.
        unreadable = false;
        return true;
    }

    // Returns copies so the caller can run the callbacks after releasing `mutex`.
    std::vector<std::shared_ptr<Callback>> subscribersLocked() const {
        std::vector<std::shared_ptr<Callback>> list;
        for (const auto& [id, callback] : subscribers) list.push_back(callback);
        return list;
    }
};

// The registry holds weak pointers, so a state lives only while some object holds it. After all
// holders are gone, the next call builds a fresh state and reloads the file. registry[domain]
// inserts an empty entry on the first lookup, and entries are never erased.
std::shared_ptr<DomainState> stateFor(const std::string& domain) {
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<DomainState>> registry;
    std::lock_guard lock(registryMutex);
    if (auto existing = registry[domain].lock()) return existing;
    auto state = std::make_shared<DomainState>();
    state->domain = domain;
    // The folder and path are fixed when the state is created.
    state->folder = defaultsFolder();
    if (!state->folder.empty()) state->path = state->folder + "/" + fileNameFor(domain);
    registry[domain] = state;
    return state;
}

// Notifies key by key: every subscriber sees the first key before any subscriber sees the second.
void notify(const std::vector<std::shared_ptr<Callback>>& callbacks, const std::vector<std::string>& keys) {
    for (const auto& key : keys)
        for (const auto& callback : callbacks) (*callback)(key);
}

// Serialises writers of all processes for the time of one read-modify-write.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        // If open fails, no lock is taken and the write goes ahead unlocked. flock is advisory, so
        // it serialises only writers that take the same lock.
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        // Destroyed when write leaves its scope, after the file has been written.
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

// Holds only the shared DomainState; every operation locks that state's mutex.
struct UserDefaults::Impl {
    std::shared_ptr<DomainState> state;

    // Runs `read` on fresh values; notifies of changes another process made.
    template <class F>
    auto read(F&& reader) const {
        std::vector<std::string> changed;
        std::vector<std::shared_ptr<Callback>> callbacks;
        // The reader runs while the mutex is held. notify runs after it is released, so callbacks
        // can call back into UserDefaults without deadlocking on the non-recursive mutex.
        auto result = [&] {
            std::lock_guard lock(state->mutex);
            changed = state->refreshLocked();
            if (!changed.empty()) callbacks = state->subscribersLocked();
            // Passed as const so a reader cannot modify the cache.
            return reader(static_cast<const PropertyList::Dictionary&>(state->values));
        }();
        notify(callbacks, changed);
        return result;
    }

    // Applies `change` to fresh values under the writers' lock and stores the file.
    void write(const std::string& key, const std::function<void(PropertyList::Dictionary&)>& change) {
        std::vector<std::string> changed;
        std::vector<std::shared_ptr<Callback>> callbacks;
        {
            std::lock_guard lock(state->mutex);
            // Creates the folder on every write; if that fails, the write is treated as not
            // persistent.
            const bool persistent = !state->path.empty() && createDirectories(state->folder, 0700).has_value();
            std::optional<FolderLock> folderLock;
            // The order is the state mutex first, then the folder lock, and then the refresh. The
            // refresh therefore sees the latest file written by any process, and no other writer
            // can interleave before the replace.
            if (persistent) folderLock.emplace(state->folder);
            // Changes made by other processes are collected here too and notified together with
            // this write's key.
            changed = state->refreshLocked();
            // A value that could not be stored as given (text that is not UTF-8) is refused
            // whole, so that it cannot block later writes of other keys.
            PropertyList::Dictionary updated = state->values;
            change(updated);
            // Encoded before anything is committed: if encoding fails, the cache stays as it was
            // and the key is not reported.
            auto bytes = encodeBinaryPropertyList(PropertyList(updated));
            if (!bytes) {
                defaultsLog().error("Unable to save the defaults of %{public}s: %{public}s",
                                    {state->domain, bytes.error().message});
            } else {
                const auto before = state->values.find(key);
                const auto after = updated.find(key);
                const bool hadKey = before != state->values.end(), hasKey = after != updated.end();
                // Reported only when the key's presence or value differs. For example,
                // setInteger("n", 5) when n is already 5 adds nothing.
                if (hadKey != hasKey || (hadKey && !(before->second == after->second))) changed.push_back(key);
                // The cache takes the new values even when storing the file fails below.
                state->values = std::move(updated);
                const bool unreadableFileInTheWay =
                    persistent && state->unreadable && !state->keepUnreadableFileAside();
                if (unreadableFileInTheWay) {
                    // Writing now would lose whatever the file holds.
                    defaultsLog().error("Unable to save the defaults of %{public}s: %{public}s",
                                        {state->domain, std::string("the unreadable file could not be kept aside")});
                } else if (persistent) {
                    // Mode 0600 gives read and write to the owner only.
                    auto written = writeFileAtomically(state->path, *bytes, 0600);
                    if (!written)
                        defaultsLog().error("Unable to save the defaults of %{public}s: %{public}s",
                                            {state->domain, written.error().message});
                    // Taken after the write so this process's own file does not look like an
                    // outside change at the next read. It is taken even when the write failed.
                    state->signature = signatureOf(state->path);
                } else {
                    defaultsLog().error("Unable to save the defaults of %{public}s: %{public}s",
                                        {state->domain, std::string("no configuration folder")});
                }
            }
            // Copied on every write; when `changed` is empty, notify calls nothing.
            callbacks = state->subscribersLocked();
        }
        notify(callbacks, changed);
    }
};

UserDefaults& UserDefaults::standard() {
    // A single instance per process. Its domain is the bundle identifier, otherwise the
    // executable's name, otherwise "orvalis".
    static UserDefaults defaults(
        Bundle::main().identifier().value_or(SystemFolders::executableName().empty() ? std::string("orvalis")
                                                                                      : SystemFolders::executableName()));
    return defaults;
}

std::shared_ptr<UserDefaults> UserDefaults::suite(std::string_view name) {
    // No suite for an empty name.
    if (name.empty()) return nullptr;
    if (auto own = Bundle::main().identifier(); own && *own == name) return nullptr;
    // Each call creates a new object, but it shares the DomainState of any other object with the
    // same domain.
    return std::make_shared<UserDefaults>(std::string(name));
}

UserDefaults::UserDefaults(std::string domain) : impl_(std::make_unique<Impl>()) {
    impl_->state = stateFor(domain);
}

UserDefaults::~UserDefaults() = default;

const std::string& UserDefaults::domain() const { return impl_->state->domain; }

const std::string& UserDefaults::filePath() const { return impl_->state->path; }

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    return impl_->read([&](const PropertyList::Dictionary& values) -> std::optional<std::string> {
        auto found = values.find(std::string(key));
        // A value of another type reads as none, just as a missing key does.
        if (found == values.end() || !found->second.asString()) return std::nullopt;
        return *found->second.asString();
    });
}

bool UserDefaults::boolForKey(std::string_view key) const {
    return impl_->read([&](const PropertyList::Dictionary& values) {
        auto found = values.find(std::string(key));
        if (found == values.end()) return false;
        if (auto flag = found->second.asBool()) return *flag;
        // Integers are also accepted as flags: 2 reads as true and 0 as false. Any other type
        // reads as false.
        if (auto number = found->second.asInteger()) return *number != 0;
        return false;
    });
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    return impl_->read([&](const PropertyList::Dictionary& values) -> std::int64_t {
        auto found = values.find(std::string(key));
        if (found == values.end()) return 0;
        if (auto number = found->second.asInteger()) return *number;
        // A bool reads as 1 or 0; any other type reads as 0.
        if (auto flag = found->second.asBool()) return *flag ? 1 : 0;
        return 0;
    });
}

std::optional<std::vector<std::uint8_t>> UserDefaults::dataForKey(std::string_view key) const {
    return impl_->read([&](const PropertyList::Dictionary& values) -> std::optional<std::vector<std::uint8_t>> {
        auto found = values.find(std::string(key));
        if (found == values.end() || !found->second.asData()) return std::nullopt;
        return *found->second.asData();
    });
}

bool UserDefaults::hasKey(std::string_view key) const {
    // True for a value of any type.
    return impl_->read([&](const PropertyList::Dictionary& values) { return values.count(std::string(key)) != 0; });
}

void UserDefaults::setString(std::string_view key, std::string_view value) {
    // The key is converted once and used both by the change and by write's changed-key check.
    const std::string name(key);
    impl_->write(name, [&](auto& values) { values.insert_or_assign(name, PropertyList::fromString(std::string(value))); });
}

void UserDefaults::setBool(std::string_view key, bool value) {
    const std::string name(key);
    impl_->write(name, [&](auto& values) { values.insert_or_assign(name, PropertyList::fromBool(value)); });
}

void UserDefaults::setInteger(std::string_view key, std::int64_t value) {
    const std::string name(key);
    impl_->write(name, [&](auto& values) { values.insert_or_assign(name, PropertyList::fromInteger(value)); });
}

void UserDefaults::setData(std::string_view key, const std::vector<std::uint8_t>& value) {
    const std::string name(key);
    impl_->write(name, [&](auto& values) { values.insert_or_assign(name, PropertyList::fromData(value)); });
}

void UserDefaults::removeObject(std::string_view key) {
    const std::string name(key);
    // Removing an absent key still stores the file, but it reports no change.
    impl_->write(name, [&](auto& values) { values.erase(name); });
}

void UserDefaults::synchronize() {
    // A no-op reader: the call exists only for read's refresh and its notifications.
    impl_->read([](const PropertyList::Dictionary&) { return 0; });
}

UserDefaults::Subscription UserDefaults::subscribe(std::function<void(const std::string& key)> onChange) {
    auto state = impl_->state;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state->mutex);
        // Take the file's current content as the base, so that only later changes notify.
        state->refreshLocked();
        id = state->nextSubscriber++;
        state->subscribers[id] = std::make_shared<Callback>(std::move(onChange));
    }
    std::weak_ptr<DomainState> weak = state;
    // The token is a heap byte with a custom deleter. Capturing only a weak pointer means the
    // token does not keep the state alive, and nothing is erased once the state is gone. A
    // callback already copied out by a notifier can still run once after the token is destroyed.
    return std::shared_ptr<void>(new char(0), [weak, id](void* token) {
        delete static_cast<char*>(token);
        if (auto alive = weak.lock()) {
            std::lock_guard lock(alive->mutex);
            alive->subscribers.erase(id);
        }
    });
}

}  // namespace orvalis
