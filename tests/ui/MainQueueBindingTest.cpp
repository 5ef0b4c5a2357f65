// The main queue on the Qt event loop: work from other threads, delayed work, timers in
// nested event loops, and work posted after the loop's owner is gone.
#include "platform/ui/MainQueueBinding.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <chrono>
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
    std::vector<std::thread::id> threads;
    std::size_t count() {
        std::lock_guard lock(mutex);
        return threads.size();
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
    }
    std::shared_ptr<ReleaseLog> log;
};

// What posted work holds (a controller, a store, a scene) belongs to the GUI thread: it is
// released there, also when the GUI thread runs the work before the post has returned.
TEST(MainQueueBindingTest, PostedWorkIsReleasedOnTheGuiThread) {
    const auto gui = std::this_thread::get_id();
    auto log = std::make_shared<ReleaseLog>();
    constexpr int kPosts = 20000;
    std::atomic<int> ran{0};
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i)
            dispatch::mainQueue().async([held = std::make_shared<Captured>(log), &ran] { ++ran; });
        posted = true;
    });
    // The GUI thread keeps running posted work while the worker posts.
    ASSERT_TRUE(test::waitFor([&] { return posted.load() && ran.load() == kPosts && log->count() == kPosts; },
                              60000));
    worker.join();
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
