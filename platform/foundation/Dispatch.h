#pragma once
// Work queues: the main queue, a background executor (thread pool), serial queues,
// delayed work items that can be cancelled, repeating timers, and cancellation tokens.
//
// The program's end: when the program's main thread leaves the program (`main` returns, or
// it calls `exit`), the background work ends before any static object is destroyed
// (`endBackgroundWork`), so that no work reads a static object that is gone, the program's
// or a library's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvalis::dispatch {

using Work = std::function<void()>;
using Clock = std::chrono::steady_clock;

class Queue;

namespace detail {
struct QueueLink;
std::shared_ptr<QueueLink> linkOf(const Queue& queue);
}  // namespace detail

// Something that runs submitted work, in submission order for serial queues.
//
// Delayed work and timers reach their queue through a link that the queue cuts when it is
// destroyed: work that comes due after that is dropped, never handed to a destroyed queue.
// A subclass calls `retire()` first thing in its destructor, before any of its own state is
// torn down.
class Queue {
public:
    Queue();
    Queue(const Queue&);  // a copy is a queue of its own, with a link of its own
    Queue& operator=(const Queue&);
    virtual ~Queue();
    virtual void async(Work work) = 0;
    // True when the calling thread is one of this queue's own threads.
    virtual bool isCurrent() const = 0;
    // Runs `work` on the queue and waits for it. Called from the queue itself (`isCurrent`),
    // it runs `work` at once on the calling thread, ahead of anything still pending, instead
    // of waiting for itself.
    void sync(const Work& work);

protected:
    // Cuts the link: no delayed work or timer reaches this queue afterwards. Waits for a
    // hand-off that is under way. Safe to call more than once.
    void retire();

private:
    // Delayed work and timers hold the link instead of the queue itself.
    friend std::shared_ptr<detail::QueueLink> detail::linkOf(const Queue& queue);
    std::shared_ptr<detail::QueueLink> link_;
};

// The main queue. Without a binding it is a plain run loop that the thread which calls
// `run` or `runUntil` drives; a GUI program binds it to its event loop with `bind`.
class MainQueue final : public Queue {
public:
    ~MainQueue() override;
    void async(Work work) override;
    bool isCurrent() const override;

    // Runs posted work on the calling thread, which becomes the main thread, until `stop`.
    void run();
    // Runs posted work until `done()` is true (checked after each item and on each wake).
    void runUntil(const std::function<bool()>& done);
    // Runs what is posted now, without waiting; returns the number of items run.
    std::size_t drain();
    void stop();

    // Binds the queue to another loop: `post` must run the work on `mainThread` later.
    void bind(std::function<void(Work)> post, std::thread::id mainThread);

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> pending_;
    std::function<void(Work)> post_;
    std::thread::id thread_{};
    bool stopped_ = false;
};

MainQueue& mainQueue();

// A fixed pool of worker threads; concurrent.
class ThreadPool final : public Queue {
public:
    explicit ThreadPool(std::size_t threads);
    ~ThreadPool() override;  // runs what was submitted before it returns, unless ended
    void async(Work work) override;
    bool isCurrent() const override;
    std::size_t threadCount() const { return threadIds_.size(); }

    // Ends the pool for good (called once): the work still queued is dropped (released on
    // the calling thread, never run), work submitted later is dropped as it comes, and the
    // call waits until the work under way has returned or `deadline` has passed. True when
    // every worker has ended (they are joined then; a worker that calls this is not waited
    // for).
    bool end(Clock::time_point deadline);

private:
    friend void endBackgroundWork();
    // The first half of `end`: drops the queue and refuses later work, without waiting.
    void stopTakingWork();
    void workerLoop();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable workerLeft_;
    std::deque<Work> pending_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> threadIds_;  // fixed once made; read without the lock
    std::size_t workersLeft_ = 0;              // workers not yet returned
    bool stopping_ = false;
    bool ended_ = false;
};

// The shared background executor (one worker per core, at least two), made on first use.
ThreadPool& backgroundExecutor();

// A pool that lasts as long as the program (never destroyed: work may reach it until the
// end) and ends with the background executor.
ThreadPool& makeProgramPool(std::size_t threads);

// Ends the background work of the program, once; called by itself when the program's main
// thread leaves the program, before static objects are destroyed. From the call on, every
// cancellation token reads as cancelled; the background executor and the program's other
// pools drop the work still queued (what it holds is released here; a completion it would
// have called is not called: nobody is left to take it) and take no more, and the call
// waits for the work under way, whose steps each look at the cancellation first, to
// return. Work still running after kEndPatience is left running and logged. Delayed work
// and timers are handed to no queue any more.
void endBackgroundWork();
bool backgroundWorkEnded();
inline constexpr std::chrono::seconds kEndPatience{5};

// Runs work one item at a time in submission order, on a thread of its own.
class SerialQueue final : public Queue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;  // runs what was submitted before it returns
    void async(Work work) override;
    bool isCurrent() const override;
    const std::string& label() const { return label_; }

private:
    std::string label_;
    std::unique_ptr<ThreadPool> thread_;
};

// A delayed piece of work; `cancel` keeps it from running if it has not started.
class WorkItem {
public:
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

// Submits `work` to `queue` after `delay`; dropped if the queue is destroyed before then.
std::shared_ptr<WorkItem> asyncAfter(Queue& queue, Clock::duration delay, Work work);

// A timer that submits `work` to `queue` every `interval` until invalidated or destroyed,
// or until the queue is destroyed.
class RepeatingTimer {
public:
    RepeatingTimer(Queue& queue, Clock::duration interval, Work work);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;
    void invalidate();
    bool isValid() const;
    Clock::duration interval() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A task's cancellation flag, shared by copies of the token. A default token is never
// cancelled unless `cancel` is called on it or a copy, or the program is ending
// (`endBackgroundWork`).
class CancellationToken {
public:
    CancellationToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { flag_->store(true); }
    bool isCancelled() const { return flag_->load() || backgroundWorkEnded(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace orvalis::dispatch
