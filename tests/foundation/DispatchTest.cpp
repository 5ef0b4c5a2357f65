#include "platform/foundation/Dispatch.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/SecurityScopedAccess.h"
#include "platform/foundation/Url.h"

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

// Records the thread that releases what a closure captured.
struct ReleaseLog {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};
struct Captured {
    explicit Captured(std::shared_ptr<ReleaseLog> into) : log(std::move(into)) {}
    Captured(const Captured&) = delete;
    std::shared_ptr<ReleaseLog> log;
    ~Captured() {
        std::lock_guard lock(log->mutex);
        log->threads.push_back(std::this_thread::get_id());
    }
};

// What work posted to the main queue holds may be main-thread-only: it is released on the
// main thread, whether the work ran or was cancelled before it came due.
TEST(DispatchTest, MainQueueWorkIsReleasedOnTheMainThreadRunOrCancelled) {
    auto& main = mainQueue();
    const auto mainThread = std::this_thread::get_id();
    auto log = std::make_shared<ReleaseLog>();
    constexpr int kPosts = 2000;
    std::atomic<int> ran{0};
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i)
            main.async([held = std::make_shared<Captured>(log), &ran] { ++ran; });
    });
    std::atomic<bool> markerRan{false};
    std::shared_ptr<WorkItem> cancelled[8];
    for (auto& item : cancelled)
        item = asyncAfter(main, std::chrono::milliseconds(5), [held = std::make_shared<Captured>(log)] {
            ADD_FAILURE() << "cancelled work ran";
        });
    for (auto& item : cancelled) item->cancel();
    asyncAfter(main, std::chrono::milliseconds(30), [&] { markerRan = true; });
    main.runUntil([&] { return markerRan.load() && ran.load() == kPosts; });
    worker.join();
    main.drain();

    std::lock_guard lock(log->mutex);
    std::size_t onMain = 0;
    for (const auto& thread : log->threads) onMain += thread == mainThread;
    EXPECT_EQ(ran.load(), kPosts);
    EXPECT_EQ(log->threads.size(), std::size_t{kPosts + 8});
    EXPECT_EQ(onMain, log->threads.size()) << "work was released off the main thread";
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

// A queue whose `async` holds the delayed-work scheduler until the test lets it go, so a
// test can destroy another queue while the scheduler still has work due for it.
class GateQueue final : public Queue {
public:
    ~GateQueue() override { retire(); }
    void async(Work work) override {
        entered_.set_value();
        release_.wait();
        work();
    }
    bool isCurrent() const override { return false; }
    void waitUntilEntered() { entered_.get_future().wait(); }
    void open() { opened_.set_value(); }

private:
    std::promise<void> entered_;
    std::promise<void> opened_;
    std::shared_future<void> release_ = opened_.get_future().share();
};

// Delayed work and timers whose queue is destroyed before they come due are dropped; the
// scheduler never reaches the destroyed queue (the sanitizer build reports it if it does).
TEST(DispatchTest, DelayedWorkAndTimersOutliveTheirQueueSafely) {
    enum class Kind { Delayed, CancelledDelayed, Timer, InvalidatedTimer };
    for (const Kind kind : {Kind::Delayed, Kind::CancelledDelayed, Kind::Timer, Kind::InvalidatedTimer}) {
        SCOPED_TRACE(static_cast<int>(kind));
        GateQueue gate;
        asyncAfter(gate, Clock::duration::zero(), [] {});
        gate.waitUntilEntered();  // the scheduler is now held inside gate.async

        std::atomic<int> ran{0};
        auto doomed = std::make_unique<SerialQueue>("test.doomed");
        std::shared_ptr<WorkItem> item;
        std::unique_ptr<RepeatingTimer> timer;
        const auto delay = std::chrono::milliseconds(1);
        switch (kind) {
        case Kind::Delayed:
        case Kind::CancelledDelayed:
            item = asyncAfter(*doomed, delay, [&] { ++ran; });
            if (kind == Kind::CancelledDelayed) item->cancel();
            break;
        case Kind::Timer:
        case Kind::InvalidatedTimer:
            timer = std::make_unique<RepeatingTimer>(*doomed, delay, [&] { ++ran; });
            if (kind == Kind::InvalidatedTimer) timer->invalidate();
            break;
        }
        doomed.reset();

        // Due after the doomed queue's entry, so once it has been handed over the scheduler
        // has already dealt with the doomed one.
        SerialQueue witness("test.witness");
        std::promise<void> passed;
        asyncAfter(witness, delay, [&] { passed.set_value(); });
        gate.open();
        passed.get_future().wait();
        timer.reset();
        EXPECT_EQ(ran.load(), 0);
    }
}

// `sync` from the queue's own thread runs the work at once instead of waiting on itself.
TEST(DispatchTest, SyncFromTheQueueItselfRunsInline) {
    SerialQueue queue("test.reentrant");
    std::vector<int> order;
    queue.sync([&] {
        order.push_back(1);
        queue.sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchTest, CancellationTokenIsSharedByCopies) {
    CancellationToken token;
    const CancellationToken copy = token;
    EXPECT_FALSE(copy.isCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_FALSE(CancellationToken().isCancelled());
}

// Ending a pool drops its queued work (released by the caller, never run) and refuses
// later work, then waits for the work under way to return: the deadline bounds that wait.
TEST(DispatchTest, AnEndedPoolDropsItsQueueAndWaitsForTheRunningWork) {
    for (const bool patient : {true, false}) {
        SCOPED_TRACE(patient ? "the running work returns in time" : "the running work outlasts the deadline");
        ThreadPool pool(2);
        std::promise<void> letGo;
        std::shared_future<void> released = letGo.get_future().share();
        std::atomic<int> running{0};
        for (int i = 0; i < 2; ++i)
            pool.async([&running, released] {
                running.fetch_add(1);
                released.wait();
            });
        while (running.load() < 2) std::this_thread::yield();
        auto log = std::make_shared<ReleaseLog>();
        std::atomic<int> ran{0};
        for (int i = 0; i < 10; ++i) pool.async([held = std::make_shared<Captured>(log), &ran] { ++ran; });

        const auto deadline = Clock::now() + (patient ? std::chrono::seconds(30) : std::chrono::milliseconds(20));
        auto ended = std::async(std::launch::async, [&] { return pool.end(deadline); });
        if (patient) {
            // The queue is released before the running work returns; the end waits for it.
            for (;; std::this_thread::yield()) {
                std::lock_guard lock(log->mutex);
                if (log->threads.size() == 10) break;
            }
            EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
            letGo.set_value();
            EXPECT_TRUE(ended.get());
        } else {
            EXPECT_FALSE(ended.get());
            letGo.set_value();
        }
        EXPECT_EQ(ran.load(), 0);
        auto later = std::make_shared<int>(0);
        const std::weak_ptr<int> watch = later;
        pool.async([later = std::move(later), &ran] { ++ran; });
        EXPECT_TRUE(watch.expired()) << "work submitted to an ended pool was kept";
        std::lock_guard lock(log->mutex);
        EXPECT_EQ(log->threads.size(), 10u);
    }
}

// The program's end, in a process of its own: every token reads as cancelled from then on,
// and work given to the background executor afterwards is dropped at once.
TEST(DispatchDeathTest, AtTheProgramsEndTokensAreCancelledAndLaterWorkIsDropped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const CancellationToken earlier;
            auto& executor = backgroundExecutor();
            endBackgroundWork();
            if (!backgroundWorkEnded() || !earlier.isCancelled() || !CancellationToken().isCancelled()) ::_exit(3);
            auto held = std::make_shared<int>(0);
            const std::weak_ptr<int> watch = held;
            executor.async([held = std::move(held)] { ::_exit(4); });
            ::_exit(watch.expired() ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

// Background work that does not return within kEndPatience of the program's end (here it
// never does) is left running while static objects are destroyed: what such work reads
// must outlive them. Runs in a fresh process, which exits with the work still looping; a
// value read after it was freed shows as a wrong value, a crash or (under
// AddressSanitizer) a report.
TEST(DispatchDeathTest, BackgroundWorkMayStillRunWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const Url folder = Url::fileURL("/", true);
            SecurityScopedAccess::grantResolvedPath(folder.standardized().path());
            std::atomic<int> running{0};
            for (int i = 0; i < 2; ++i) {
                backgroundExecutor().async([&running, folder] {
                    running.fetch_add(1);
                    for (;;) {
                        const Error error = cancellationError();
                        if (error.domain != "Swift.CancellationError" || !isCancellation(error)) ::_exit(3);
                        if (SecurityScopedAccess::start(folder)) SecurityScopedAccess::stop(folder);
                    }
                });
            }
            while (running.load() < 2) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvalis::dispatch
