// The main-queue subscriptions of UserDefaults and the watch of a domain's folder that
// notices another process's writes.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis {
namespace {

// Watches the folder of a domain's file (the file is replaced on every write) from a thread
// of its own and has the domain look at the file whenever something in the folder changes;
// the domain then notifies every subscriber in this process of what another process
// changed. While the folder does not exist the nearest existing folder above it is watched,
// so that its creation is seen too. One watch per domain, shared.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& domain) : defaults_(domain) {
        const std::string& file = defaults_.filePath();
        const auto slash = file.rfind('/');
        if (slash == std::string::npos) return;
        folder_ = slash == 0 ? "/" : file.substr(0, slash);
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (inotify_ < 0 || stop_ < 0) return;
        arm();
        thread_ = std::thread([this] { run(); });
    }

    ~FolderWatch() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (inotify_ >= 0) ::close(inotify_);
        if (stop_ >= 0) ::close(stop_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    static std::shared_ptr<FolderWatch> acquire(const std::string& domain) {
        static std::mutex mutex;
        static std::map<std::string, std::weak_ptr<FolderWatch>> watches;
        const std::lock_guard lock(mutex);
        auto& slot = watches[domain];
        if (auto existing = slot.lock()) return existing;
        auto watch = std::make_shared<FolderWatch>(domain);
        slot = watch;
        return watch;
    }

private:
    void arm() {
        std::string target = folder_;
        while (::access(target.c_str(), F_OK) != 0 && target != "/") {
            const auto slash = target.rfind('/');
            target = slash == 0 || slash == std::string::npos ? "/" : target.substr(0, slash);
        }
        if (target == watched_ && descriptor_ >= 0) return;
        if (descriptor_ >= 0) ::inotify_rm_watch(inotify_, descriptor_);
        descriptor_ = ::inotify_add_watch(inotify_, target.c_str(),
                                          IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE |
                                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        watched_ = target;
    }

    void run() {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            while (::read(inotify_, buffer, sizeof buffer) > 0) {
            }
            arm();
            defaults_.synchronize();
        }
    }

    UserDefaults defaults_;
    std::string folder_;
    std::string watched_;
    int inotify_ = -1;
    int stop_ = -1;
    int descriptor_ = -1;
    std::thread thread_;
};

// A main-queue subscription: the inner subscription, the token that the posted notices
// check (cancelled when the subscription ends), and the folder watch when there is one.
struct MainQueueSubscription {
    UserDefaults::Subscription inner;
    dispatch::CancellationToken ended;
    std::shared_ptr<FolderWatch> watch;

    ~MainQueueSubscription() {
        ended.cancel();
        inner.reset();
        watch.reset();
    }
};

std::shared_ptr<MainQueueSubscription> mainQueueSubscription(UserDefaults& defaults,
                                                            std::function<void(const std::string&)> onChange) {
    auto subscription = std::make_shared<MainQueueSubscription>();
    auto callback = std::make_shared<std::function<void(const std::string&)>>(std::move(onChange));
    subscription->inner = defaults.subscribe([ended = subscription->ended, callback](const std::string& key) {
        dispatch::mainQueue().async([ended, callback, key] {
            if (!ended.isCancelled()) (*callback)(key);
        });
    });
    return subscription;
}

}  // namespace

UserDefaults::Subscription UserDefaults::subscribeOnMainQueue(std::function<void(const std::string& key)> onChange) {
    return mainQueueSubscription(*this, std::move(onChange));
}

UserDefaults::Subscription UserDefaults::subscribeIncludingOtherProcesses(
    std::function<void(const std::string& key)> onChange) {
    auto subscription = mainQueueSubscription(*this, std::move(onChange));
    subscription->watch = FolderWatch::acquire(domain());
    return subscription;
}

}  // namespace orvalis
