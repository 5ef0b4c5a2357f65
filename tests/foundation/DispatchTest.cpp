#include "platform/foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace orvalis::dispatch {
namespace {

TEST(DispatchTest, SerialQueueRunsInOrderOneAtATime) {
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    {
        SerialQueue queue("test.serial");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                if (running.fetch_add(1) != 0) overlapped = true;
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
        queue.sync([] {});
    }
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
}

TEST(DispatchTest, BackgroundExecutorRunsConcurrently) {
    auto& pool = backgroundExecutor();
    ASSERT_GE(pool.threadCount(), 2u);
    // Two items that each wait for the other can only finish on two threads at once.
    std::promise<void> first, second;
    auto a = first.get_future().share();
    auto b = second.get_future().share();
    std::promise<void> doneA, doneB;
    pool.async([&] { first.set_value(); b.wait(); doneA.set_value(); });
    pool.async([&] { second.set_value(); a.wait(); doneB.set_value(); });
    EXPECT_EQ(doneA.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(doneB.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(DispatchTest, MainQueueRunsPostedWorkOnTheRunningThread) {
    auto& main = mainQueue();
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    backgroundExecutor().async([&] {
        main.async([&] {
            ranOn = std::this_thread::get_id();
            EXPECT_TRUE(main.isCurrent());
            done = true;
        });
    });
    main.runUntil([&] { return done.load(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(DispatchTest, CancelledDelayedWorkNeverRuns) {
    SerialQueue queue("test.delay");
    std::atomic<int> ran{0};
    auto cancelled = asyncAfter(queue, std::chrono::milliseconds(20), [&] { ran += 100; });
    std::promise<void> fired;
    auto kept = asyncAfter(queue, std::chrono::milliseconds(40), [&] { ran += 1; fired.set_value(); });
    cancelled->cancel();
    ASSERT_EQ(fired.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    queue.sync([] {});
    EXPECT_EQ(ran.load(), 1);
}

TEST(DispatchTest, RepeatingTimerFiresUntilInvalidated) {
    SerialQueue queue("test.timer");
    std::atomic<int> ticks{0};
    std::promise<void> three;
    RepeatingTimer timer(queue, std::chrono::milliseconds(5), [&] {
        if (++ticks == 3) three.set_value();
    });
    ASSERT_EQ(three.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    timer.invalidate();
    queue.sync([] {});
    const int after = ticks.load();
    // Whatever was already handed to the queue has run; nothing new is armed.
    queue.sync([] {});
    EXPECT_FALSE(timer.isValid());
    EXPECT_LE(ticks.load(), after + 1);
}

TEST(DispatchTest, CancellationTokenIsSharedByCopies) {
    CancellationToken token;
    const CancellationToken copy = token;
    EXPECT_FALSE(copy.isCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_FALSE(CancellationToken().isCancelled());
}

}  // namespace
}  // namespace orvalis::dispatch
