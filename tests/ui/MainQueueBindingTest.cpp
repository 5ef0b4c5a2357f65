// The main queue on the Qt event loop: work from other threads, delayed work, timers in
// nested event loops, and work posted after the loop's owner is gone.
#include "platform/ui/MainQueueBinding.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "support/GuiTestSupport.h"

namespace orvalis {
namespace {

using namespace std::chrono_literals;

// Records the threads that release what closures captured.
struct ReleaseLog {
    std::mutex mutex;
    std::condition_variable released;
    std::vector<std::thread::id> threads;
    std::size_t count() {
        std::lock_guard lock(mutex);
        return threads.size();
    }
    // False when `deadline` came first.
    bool waitForCount(std::size_t wanted, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex);
        return released.wait_until(lock, deadline, [&] { return threads.size() >= wanted; });
    }
    bool allOn(std::thread::id thread) {
        std::lock_guard lock(mutex);
        return std::all_of(threads.begin(), threads.end(), [&](auto id) { return id == thread; });
    }
};
struct Captured {
    explicit Captured(std::shared_ptr<ReleaseLog> into) : log(std::move(into)) {}
    Captured(const Captured&) = delete;
    ~Captured() {
        std::lock_guard lock(log->mutex);
        log->threads.push_back(std::this_thread::get_id());
        log->released.notify_all();
    }
    std::shared_ptr<ReleaseLog> log;
};

// Keeps the calling thread, and the threads it starts meanwhile, on the processor it runs on.
class PinnedToOneProcessor {
public:
    PinnedToOneProcessor() {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        pinned_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0 && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedToOneProcessor() {
        if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    PinnedToOneProcessor(const PinnedToOneProcessor&) = delete;
    PinnedToOneProcessor& operator=(const PinnedToOneProcessor&) = delete;

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

// What posted work holds (a controller, a store, a scene) belongs to the GUI thread: it is
// released there, also when the GUI thread has run the work and let it go before the post
// has returned. To bring that case about, the GUI thread waits in its event loop and the
// posting thread shares its processor at the lowest priority: each post wakes the GUI
// thread, which takes the processor at once and is done with the work before the posting
// thread goes on. The worker posts one item at a time until it has seen that case again
// and again.
TEST(MainQueueBindingTest, PostedWorkIsReleasedOnTheGuiThread) {
    const auto gui = std::this_thread::get_id();
    auto log = std::make_shared<ReleaseLog>();
    constexpr int kWanted = 20;
    int releasedDuringPost = 0;
    QEventLoop loop;
    {
        const PinnedToOneProcessor pinned;
        std::thread worker([&] {
            const sched_param lowest{};
            (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            for (std::size_t posted = 1; releasedDuringPost < kWanted; ++posted) {
                dispatch::mainQueue().async([held = std::make_shared<Captured>(log)] {});
                if (log->count() == posted) ++releasedDuringPost;
                if (!log->waitForCount(posted, deadline)) break;
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    }
    ASSERT_GE(releasedDuringPost, kWanted) << "the GUI thread never let work go before its post returned";
    EXPECT_TRUE(log->allOn(gui)) << "work was released on the posting thread";
}

TEST(MainQueueBindingTest, WorkFromOtherThreadsRunsOnTheGuiThreadInPostingOrder) {
    const auto gui = std::this_thread::get_id();
    std::vector<int> order;
    bool allOnGui = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            dispatch::mainQueue().async([&, i] {
                allOnGui = allOnGui && std::this_thread::get_id() == gui;
                order.push_back(i);
            });
    });
    worker.join();
    ASSERT_TRUE(test::waitFor([&] { return order.size() == 100; }));
    EXPECT_TRUE(allOnGui);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(dispatch::mainQueue().isCurrent());
}

TEST(MainQueueBindingTest, DelayedWorkRunsAfterItsDelayUnlessCancelled) {
    bool ran = false, cancelledRan = false;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration waited{};
    dispatch::asyncAfter(dispatch::mainQueue(), 50ms, [&] {
        ran = true;
        waited = std::chrono::steady_clock::now() - start;
    });
    dispatch::asyncAfter(dispatch::mainQueue(), 10ms, [&] { cancelledRan = true; })->cancel();
    ASSERT_TRUE(test::waitFor([&] { return ran; }));
    EXPECT_GE(waited, 50ms);
    EXPECT_FALSE(cancelledRan);
}

// A menu, a drag or a dialog runs a nested event loop: the timer must keep firing there.
TEST(MainQueueBindingTest, RepeatingTimersFireInsideNestedEventLoops) {
    int fired = 0;
    QEventLoop nested;
    dispatch::RepeatingTimer timer(dispatch::mainQueue(), 10ms, [&] {
        if (++fired == 5) nested.quit();
    });
    QTimer::singleShot(5000, &nested, &QEventLoop::quit);  // a bound, should the timer stall
    nested.exec();
    EXPECT_GE(fired, 5);
    timer.invalidate();
    const int atInvalidation = fired;
    QTest::qWait(50);
    EXPECT_EQ(fired, atInvalidation);
}

TEST(MainQueueBindingTest, WorkPostedAfterTheOwnerIsGoneIsDroppedAndReleasedOnTheGuiThread) {
    const auto gui = std::this_thread::get_id();
    auto log = std::make_shared<ReleaseLog>();
    auto* owner = new QObject();
    ui::MainQueueBinding::bind(owner);
    bool before = false;
    // Queued when the owner goes.
    dispatch::mainQueue().async([&, held = std::make_shared<Captured>(log)] { before = true; });
    delete owner;
    EXPECT_EQ(log->count(), 1u);
    bool after = false;
    dispatch::mainQueue().async([&, held = std::make_shared<Captured>(log)] { after = true; });
    std::thread([&] {
        dispatch::mainQueue().async([&, held = std::make_shared<Captured>(log)] { after = true; });
    }).join();
    QTest::qWait(50);
    EXPECT_FALSE(before);
    EXPECT_FALSE(after);

    ui::MainQueueBinding::bind(qApp);  // the other tests need the queue again
    EXPECT_EQ(log->count(), 3u);
    EXPECT_TRUE(log->allOn(gui)) << "dropped work was released off the GUI thread";
    bool again = false;
    dispatch::mainQueue().async([&] { again = true; });
    EXPECT_TRUE(test::waitFor([&] { return again; }));
}

}  // namespace
}  // namespace orvalis
