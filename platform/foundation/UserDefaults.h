#pragma once
// User defaults: the standard domain and named suites, each a binary property list under
// `$XDG_CONFIG_HOME/orvalis/<domain>.plist` (default `~/.config`). Writes replace the file
// atomically; a read notices when another process changed the file and loads it again.
// Thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

class UserDefaults {
public:
    // The running bundle's identifier as domain, or the executable's name without a bundle.
    static UserDefaults& standard();
    // A named suite; none when the name is empty or is the running application's own
    // identifier (the platform refuses those).
    static std::shared_ptr<UserDefaults> suite(std::string_view name);

    explicit UserDefaults(std::string domain);
    ~UserDefaults();

    const std::string& domain() const;
    // The file that holds the domain's values (it may not exist yet); empty when there is
    // no configuration folder. Another process changes it by replacing it.
    const std::string& filePath() const;

    // Missing keys read as none / false / 0.
    std::optional<std::string> stringForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    std::optional<std::vector<std::uint8_t>> dataForKey(std::string_view key) const;
    bool hasKey(std::string_view key) const;

    void setString(std::string_view key, std::string_view value);
    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setData(std::string_view key, const std::vector<std::uint8_t>& value);
    void removeObject(std::string_view key);

    // Checks the file now and notifies subscribers of what another process changed (reads
    // do the same check).
    void synchronize();

    // Called with the key after each change made through any UserDefaults object of this
    // process for this domain, and after a change by another process is noticed (by a read
    // or `synchronize`). Runs on the thread that made or noticed the change, never while a
    // lock of this object is held. Returns a token; the subscription ends when the token is
    // destroyed.
    using Subscription = std::shared_ptr<void>;
    [[nodiscard]] Subscription subscribe(std::function<void(const std::string& key)> onChange);

    // As `subscribe`, but `onChange` runs on the main queue, and not once the token has been
    // destroyed (on the main thread) even when a notice was already on its way.
    [[nodiscard]] Subscription subscribeOnMainQueue(std::function<void(const std::string& key)> onChange);
    // As `subscribeOnMainQueue`, and a rewrite of the file by another process is noticed when
    // it happens rather than at this process's next read: the file's folder is watched for
    // as long as any such subscription of the domain lasts.
    [[nodiscard]] Subscription subscribeIncludingOtherProcesses(std::function<void(const std::string& key)> onChange);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvalis
