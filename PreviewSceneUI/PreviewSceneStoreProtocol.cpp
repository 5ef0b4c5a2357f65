/*
 * Keeps a store's subscribers in a shared registry that the store owns and each StoreSubscription
 * holds only weakly, so either side can be destroyed first. Subscribing registers a handler under
 * an increasing id. Publishing walks a snapshot of the handlers and, before each call, checks that
 * the store still lives and the handler is still registered, while it records the property being
 * published. Destruction marks the registry dead and empties it, which ends a notice in progress
 * and deactivates every subscription.
 */
#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"

#include <utility>

namespace orvalis {
namespace detail {

struct StoreSubscribers {
    std::map<std::uint64_t, std::shared_ptr<PreviewSceneStoreProtocol::ChangeHandler>> handlers;
    // Ids start at 1 and are never reused within a store, so id 0 can mark a cancelled or
    // moved-from subscription.
    std::uint64_t nextId = 1;
    bool storeAlive = true;
    StoreProperty changing = StoreProperty::other;
};

}  // namespace detail

StoreSubscription::StoreSubscription(StoreSubscription&& other) noexcept
    : subscribers_(std::move(other.subscribers_)), id_(std::exchange(other.id_, 0)) {}

StoreSubscription& StoreSubscription::operator=(StoreSubscription&& other) noexcept {
    if (this != &other) {
        // The subscription being overwritten is cancelled first, so its handler does not stay
        // registered.
        cancel();
        subscribers_ = std::move(other.subscribers_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void StoreSubscription::cancel() {
    if (auto subscribers = subscribers_.lock()) subscribers->handlers.erase(id_);
    subscribers_.reset();
    id_ = 0;
}

bool StoreSubscription::isActive() const {
    const auto subscribers = subscribers_.lock();
    // The storeAlive test matters while a notice still holds the registry after the store's
    // destructor ran.
    return subscribers && subscribers->storeAlive && subscribers->handlers.count(id_) != 0;
}

PreviewSceneStoreProtocol::PreviewSceneStoreProtocol() : subscribers_(std::make_shared<detail::StoreSubscribers>()) {}

PreviewSceneStoreProtocol::~PreviewSceneStoreProtocol() {
    // A notice in progress (the store destroyed by one of its handlers) stops here.
    subscribers_->storeAlive = false;
    subscribers_->handlers.clear();
}

StoreSubscription PreviewSceneStoreProtocol::subscribe(ChangeHandler onChange) {
    const std::uint64_t id = subscribers_->nextId++;
    subscribers_->handlers.emplace(id, std::make_shared<ChangeHandler>(std::move(onChange)));
    return StoreSubscription(subscribers_, id);
}

StoreProperty PreviewSceneStoreProtocol::changedProperty() const { return subscribers_->changing; }

void PreviewSceneStoreProtocol::publishChange(StoreProperty property) {
    // The list may change while handlers run: walk a copy and skip the ones that ended.
    const auto subscribers = subscribers_;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<ChangeHandler>>> snapshot(subscribers->handlers.begin(),
                                                                                 subscribers->handlers.end());
    // A handler may publish another change; this notice goes on with its own property.
    const StoreProperty outer = std::exchange(subscribers->changing, property);
    for (const auto& [id, handler] : snapshot) {
        if (!subscribers->storeAlive) break;
        if (subscribers->handlers.count(id) == 0) continue;
        // Set again before each handler, so every handler reads this notice's property.
        subscribers->changing = property;
        (*handler)();
    }
    subscribers->changing = outer;
}

}  // namespace orvalis
