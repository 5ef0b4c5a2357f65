// The main queue on the Qt event loop: work from other threads, delayed work, timers in
// nested event loops, and work posted after the loop's owner is gone.
#include "platform/ui/MainQueueBinding.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "support/GuiTestSupport.h"

namespace orvalis {
namespace {

using namespace std::chrono_literals;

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

TEST(MainQueueBindingTest, WorkPostedAfterTheOwnerIsGoneIsDropped) {
    auto* owner = new QObject();
    ui::MainQueueBinding::bind(owner);
    bool before = false;
    dispatch::mainQueue().async([&] { before = true; });  // queued when the owner goes
    delete owner;
    bool after = false;
    dispatch::mainQueue().async([&] { after = true; });
    std::thread([&] { dispatch::mainQueue().async([&] { after = true; }); }).join();
    QTest::qWait(50);
    EXPECT_FALSE(before);
    EXPECT_FALSE(after);

    ui::MainQueueBinding::bind(qApp);  // the other tests need the queue again
    bool again = false;
    dispatch::mainQueue().async([&] { again = true; });
    EXPECT_TRUE(test::waitFor([&] { return again; }));
}

}  // namespace
}  // namespace orvalis
