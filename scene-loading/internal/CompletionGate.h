#pragma once
// A one-shot guard shared by a waiting load and the asset loader's handler: only the first
// terminal call gets through. Thread-safe.

#include <mutex>

namespace orvalis {

class CompletionGate {
public:
    // True for the first caller only; later calls get false.
    bool complete() {
        std::lock_guard guard(lock);
        if (completed) return false;
        completed = true;
        return true;
    }

    std::mutex lock;
    bool completed = false;
};

}  // namespace orvalis
