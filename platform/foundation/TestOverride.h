#pragma once
// A process-wide value that tests may replace: a source (a function) or a forced answer.
// The one way for the foundation's services to offer such a hook. Thread-safe: the value is
// read and replaced under a lock, so a replacement is seen whole.

#include <mutex>
#include <optional>
#include <utility>

namespace orvalis {

template <class T>
class TestOverride {
public:
    // Replaces the value; none restores the service's own behaviour.
    void set(std::optional<T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // A copy of the replacement, or none.
    std::optional<T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<T> value_;
};

}  // namespace orvalis
