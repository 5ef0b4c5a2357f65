#pragma once
// A subscription to a store's change notices (see PreviewSceneStoreProtocol.h). Main thread
// only.

#include <cstdint>
#include <memory>
#include <utility>

namespace orvalis {

class PreviewSceneStoreProtocol;

namespace detail {
struct StoreSubscribers;
}

// A store subscription; ends when destroyed or cancelled. Move-only.
class StoreSubscription {
public:
    StoreSubscription() = default;
    ~StoreSubscription() { cancel(); }
    StoreSubscription(StoreSubscription&& other) noexcept;
    StoreSubscription& operator=(StoreSubscription&& other) noexcept;
    StoreSubscription(const StoreSubscription&) = delete;
    StoreSubscription& operator=(const StoreSubscription&) = delete;

    // Ends the subscription; no notice reaches its handler afterwards, also when it is
    // cancelled during a notice that has not reached it yet. Safe after the store is gone.
    void cancel();
    bool isActive() const;

private:
    friend class PreviewSceneStoreProtocol;
    StoreSubscription(std::weak_ptr<detail::StoreSubscribers> subscribers, std::uint64_t id)
        : subscribers_(std::move(subscribers)), id_(id) {}
    std::weak_ptr<detail::StoreSubscribers> subscribers_;
    std::uint64_t id_ = 0;
};

}  // namespace orvalis
