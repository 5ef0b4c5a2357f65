#include "platform/foundation/Dispatch.h"

#include <unistd.h>

#include <cstdlib>
#include <future>
#include <map>

#include "platform/foundation/Logger.h"

namespace orvalis::dispatch {

namespace detail {

// What delayed work and timers hold of their queue: cut by the queue's destructor, and
// locked for each hand-off, so that a queue is never reached once its destruction began.
struct QueueLink {
    explicit QueueLink(Queue* queue) : queue(queue) {}
    std::mutex mutex;
    Queue* queue;
};

std::shared_ptr<QueueLink> linkOf(const Queue& queue) { return queue.link_; }

}  // namespace detail

Queue::Queue() : link_(std::make_shared<detail::QueueLink>(this)) {}
Queue::Queue(const Queue&) : Queue() {}
Queue& Queue::operator=(const Queue&) { return *this; }
Queue::~Queue() { retire(); }

void Queue::retire() {
    std::lock_guard lock(link_->mutex);
    link_->queue = nullptr;
}

void Queue::sync(const Work& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        work();
        done.set_value();
    });
    finished.wait();
}

// ---- main queue ---------------------------------------------------------------------

MainQueue::~MainQueue() { retire(); }

void MainQueue::async(Work work) {
    std::function<void(Work)> post;
    {
        std::lock_guard lock(mutex_);
        post = post_;
        if (!post) {
            pending_.push_back(std::move(work));
            wake_.notify_all();
            return;
        }
    }
    post(std::move(work));
}

bool MainQueue::isCurrent() const {
    std::lock_guard lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

void MainQueue::run() {
    runUntil([] { return false; });
}

void MainQueue::runUntil(const std::function<bool()>& done) {
    {
        std::lock_guard lock(mutex_);
        thread_ = std::this_thread::get_id();
        stopped_ = false;
    }
    for (;;) {
        if (done()) return;
        Work work;
        {
            std::unique_lock lock(mutex_);
            // Wake at least every 10 ms so that `done` may watch state set elsewhere.
            wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return stopped_ || !pending_.empty(); });
            if (stopped_) {
                stopped_ = false;
                return;
            }
            if (pending_.empty()) continue;
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        work();
    }
}

std::size_t MainQueue::drain() {
    {
        std::lock_guard lock(mutex_);
        thread_ = std::this_thread::get_id();
    }
    std::size_t count = 0;
    for (;;) {
        Work work;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return count;
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        work();
        ++count;
    }
}

void MainQueue::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wake_.notify_all();
}

void MainQueue::bind(std::function<void(Work)> post, std::thread::id mainThread) {
    std::deque<Work> earlier;
    {
        std::lock_guard lock(mutex_);
        post_ = std::move(post);
        thread_ = mainThread;
        earlier.swap(pending_);
    }
    for (auto& work : earlier) post_(std::move(work));
}

MainQueue& mainQueue() {
    static MainQueue* queue = new MainQueue();  // lives until the process ends
    return *queue;
}

// ---- thread pool --------------------------------------------------------------------

ThreadPool::ThreadPool(std::size_t threads) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    threadIds_.reserve(threads);
    workersLeft_ = threads;
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { workerLoop(); });
        threadIds_.push_back(threads_.back().get_id());
    }
}

ThreadPool::~ThreadPool() {
    retire();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ThreadPool::async(Work work) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;  // dropped: `work` is released as this returns, outside the lock
        pending_.push_back(std::move(work));
    }
    wake_.notify_one();
}

bool ThreadPool::isCurrent() const {
    const auto self = std::this_thread::get_id();
    for (const auto& id : threadIds_)
        if (id == self) return true;
    return false;
}

void ThreadPool::stopTakingWork() {
    std::deque<Work> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ended_ = true;
        dropped.swap(pending_);
    }
    wake_.notify_all();
    // Released outside the lock: what the work holds may submit more, which is dropped too.
    dropped.clear();
}

bool ThreadPool::end(Clock::time_point deadline) {
    stopTakingWork();
    const std::size_t calling = isCurrent() ? 1 : 0;
    bool ended;
    {
        std::unique_lock lock(mutex_);
        ended = workerLeft_.wait_until(lock, deadline, [&] { return workersLeft_ <= calling; });
    }
    // Workers that have returned are joined, so that nothing of theirs goes on; none is
    // joined while one still runs (the pool then stays as it is, its threads running on).
    if (ended)
        for (auto& thread : threads_)
            if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    return ended;
}

void ThreadPool::workerLoop() {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            // Finish what was submitted before stopping (an ended pool has dropped it).
            if (pending_.empty()) {
                --workersLeft_;
                workerLeft_.notify_all();
                return;
            }
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        work();
    }
}

// ---- the program's end --------------------------------------------------------------

namespace {

std::atomic<bool> gBackgroundWorkEnded{false};

// The pools that last as long as the program, in the order they were made, each with the
// process that made it: a child forked from the program has the pools' objects but none of
// their threads, and ends nothing.
struct ProgramPools {
    std::mutex mutex;
    std::vector<std::pair<ThreadPool*, pid_t>> pools;
};

ProgramPools& programPools() {
    static auto* pools = new ProgramPools();  // lives until the process ends
    return *pools;
}

const Logger& dispatchLogger() {
    static const auto* logger = new Logger("com.velmorrow.Orvalis", "Dispatch");  // used at the very end
    return *logger;
}

// Ends the background work when the thread that holds it leaves the program: a thread's
// thread-local objects are destroyed when it returns from its first function (`main`, for
// the main thread) or calls `exit`, before any static object is.
struct EndAtThreadExit {
    ~EndAtThreadExit() { endBackgroundWork(); }
};

void endWhenThisThreadExits() {
    thread_local EndAtThreadExit end;
    (void)&end;
}

// Runs as the library is loaded, on the thread that loads it: the program's main thread.
// `exit` called by another thread does not destroy the main thread's objects: the
// handler registered here still ends the work, although only after the static objects
// made since have gone.
[[maybe_unused]] const bool kEndsWithTheMainThread = [] {
    endWhenThisThreadExits();
    std::atexit([] { endBackgroundWork(); });
    return true;
}();

}  // namespace

ThreadPool& backgroundExecutor() {
    static ThreadPool& pool = makeProgramPool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

ThreadPool& makeProgramPool(std::size_t threads) {
    auto* pool = new ThreadPool(threads);  // never destroyed
    auto& pools = programPools();
    std::lock_guard lock(pools.mutex);
    // Made as the program ends: ended at once, so that it runs nothing.
    if (backgroundWorkEnded()) (void)pool->end(Clock::now());
    else pools.pools.emplace_back(pool, ::getpid());
    return *pool;
}

bool backgroundWorkEnded() { return gBackgroundWorkEnded.load(std::memory_order_acquire); }

void endBackgroundWork() {
    std::vector<ThreadPool*> pools;
    {
        auto& all = programPools();
        std::lock_guard lock(all.mutex);
        if (gBackgroundWorkEnded.exchange(true, std::memory_order_acq_rel)) return;
        for (const auto& [pool, process] : all.pools)
            if (process == ::getpid()) pools.push_back(pool);
    }
    // Every pool stops taking work before any is waited for: work that one pool's step
    // hands to another is dropped there.
    for (ThreadPool* pool : pools) pool->stopTakingWork();
    const auto deadline = Clock::now() + kEndPatience;
    for (ThreadPool* pool : pools) {
        if (!pool->end(deadline))
            dispatchLogger().error("Background work still running %ld s after the program began to end",
                                   {static_cast<long>(kEndPatience.count())});
    }
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_(std::make_unique<ThreadPool>(1)) {}
SerialQueue::~SerialQueue() { retire(); }
void SerialQueue::async(Work work) { thread_->async(std::move(work)); }
bool SerialQueue::isCurrent() const { return thread_->isCurrent(); }

// ---- delayed work -------------------------------------------------------------------

namespace {

// One thread that hands due work to its queue, through the queue's link.
class Scheduler {
public:
    static Scheduler& shared() {
        static Scheduler* scheduler = new Scheduler();  // lives until the process ends
        return *scheduler;
    }

    // Due work is always handed to its queue, also work that is no longer wanted (a cancelled
    // item, a stopped timer: the work checks that itself when it runs): what it holds may
    // belong to that queue's thread (the main queue's) and is released there.
    void schedule(Clock::time_point when, std::shared_ptr<detail::QueueLink> link, Work work) {
        {
            std::lock_guard lock(mutex_);
            due_.emplace(when, Entry{std::move(link), std::move(work)});
        }
        wake_.notify_all();
    }

private:
    struct Entry {
        std::shared_ptr<detail::QueueLink> link;
        Work work;
    };

    Scheduler() {
        std::thread([this] { loop(); }).detach();
    }

    static void handOff(Entry& entry) {
        std::lock_guard lock(entry.link->mutex);
        if (entry.link->queue) entry.link->queue->async(std::move(entry.work));
    }

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Once the program ends nothing more is handed on, nor released: what the work
            // holds may need static objects that are going.
            if (due_.empty() || backgroundWorkEnded()) {
                wake_.wait(lock);
                continue;
            }
            const auto first = due_.begin()->first;
            if (Clock::now() < first) {
                wake_.wait_until(lock, first);
                continue;
            }
            {
                Entry entry = std::move(due_.begin()->second);
                due_.erase(due_.begin());
                lock.unlock();
                handOff(entry);
            }  // work that was dropped is destroyed here, outside both locks
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, Entry> due_;
};

}  // namespace

std::shared_ptr<WorkItem> asyncAfter(Queue& queue, Clock::duration delay, Work work) {
    auto item = std::make_shared<WorkItem>();
    Scheduler::shared().schedule(
        Clock::now() + delay, detail::linkOf(queue),
        [item, work = std::move(work)] {
            if (!item->isCancelled()) work();
        });
    return item;
}

struct RepeatingTimer::State : std::enable_shared_from_this<State> {
    std::shared_ptr<detail::QueueLink> link;
    Clock::duration interval{};
    Work work;
    std::atomic<bool> valid{true};
    Clock::time_point next;

    void arm() {
        next += interval;
        std::weak_ptr<State> weak = shared_from_this();
        Scheduler::shared().schedule(
            next, link,
            [weak] {
                auto state = weak.lock();
                if (!state || !state->valid.load()) return;
                state->work();
                if (state->valid.load()) state->arm();
            });
    }
};

RepeatingTimer::RepeatingTimer(Queue& queue, Clock::duration interval, Work work) : state_(std::make_shared<State>()) {
    state_->link = detail::linkOf(queue);
    state_->interval = interval;
    state_->work = std::move(work);
    state_->next = Clock::now();
    state_->arm();
}

RepeatingTimer::~RepeatingTimer() { invalidate(); }
void RepeatingTimer::invalidate() { state_->valid.store(false); }
bool RepeatingTimer::isValid() const { return state_->valid.load(); }
Clock::duration RepeatingTimer::interval() const { return state_->interval; }

}  // namespace orvalis::dispatch
