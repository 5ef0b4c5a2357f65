/*
 * A worker thread makes immutable texture storage in an upload context and returns the names
 * through shared Request objects. The thread starts on the first request() or warmUp() and takes
 * queued requests before queued warm-up draws. answer() sets each request's result and wakes
 * Request::wait(), while the caller polls take(). The served_ counter rises after each answer, so
 * waitForMore() can block until that happens or the worker stops. The destructor stops and joins
 * the thread, then answers every request still queued with 0 so no waiter blocks forever.
 */
#include "platform/render/internal/TextureStorageWorker.h"

#include <utility>

namespace orvalis::render {

// texture_ is nonzero here only when make() succeeded and take() never ran, because take() zeroes
// it; a taken name is never deleted twice.
TextureStorageWorker::Request::~Request() {
    // Whoever lets go of the request last frees a texture nobody took, with its own context
    // of the share group current: the drawing thread, or the worker that made it.
    std::lock_guard lock(mutex_);
    if (done_ && !taken_ && texture_) glDeleteTextures(1, &texture_);
}

// Never blocks: nullopt while unanswered, then the made name (0 when making failed) on the first
// call, and 0 on every later call.
std::optional<GLuint> TextureStorageWorker::Request::take() {
    std::lock_guard lock(mutex_);
    if (!done_) return std::nullopt;
    if (taken_) return GLuint{0};
    taken_ = true;
    return std::exchange(texture_, 0);
}

// The predicate covers spurious wakeups, and answer() sets done_ under this mutex, so a notify
// cannot be missed.
void TextureStorageWorker::Request::wait() {
    std::unique_lock lock(mutex_);
    served_.wait(lock, [&] { return done_; });
}

TextureStorageWorker::TextureStorageWorker(UploadContextFactory factory) : factory_(std::move(factory)) {}

// The queue is swapped out under the lock; run() checks stopping_ first and leaves it, and these
// requests are answered only after the join.
TextureStorageWorker::~TextureStorageWorker() {
    std::deque<std::shared_ptr<Request>> unserved;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        unserved.swap(queue_);
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (const auto& request : unserved) answer(*request, 0);
}

// The thread is started under the lock, so two callers can never both start it; notify runs after
// unlocking.
std::shared_ptr<TextureStorageWorker::Request> TextureStorageWorker::request(const Storage& storage) {
    std::shared_ptr<Request> request(new Request(storage));
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(request);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
    return request;
}

std::uint64_t TextureStorageWorker::servedCount() {
    std::lock_guard lock(mutex_);
    return served_;
}

// Returns once served_ differs from the snapshot, the worker stops, or the deadline passes: with a
// snapshot of 5, the sixth answer wakes it.
void TextureStorageWorker::waitForMore(std::uint64_t served, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return served_ != served || stopping_; });
}

void TextureStorageWorker::warmUp(const WarmUpDraw& draw) {
    {
        std::lock_guard lock(mutex_);
        warmUps_.push_back(draw);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

// Returns the draws run() has not yet taken and empties the queue; a draw already taken is not
// included.
std::vector<WarmUpDraw> TextureStorageWorker::dropWarmUps() {
    std::lock_guard lock(mutex_);
    std::vector<WarmUpDraw> dropped(warmUps_.begin(), warmUps_.end());
    warmUps_.clear();
    return dropped;
}

std::uint64_t TextureStorageWorker::warmUpsDrawn() {
    std::lock_guard lock(mutex_);
    return warmUpsDrawn_;
}

// The result is written under the request's own mutex, not the worker's, so take() and wait()
// never contend with the queue.
void TextureStorageWorker::answer(Request& request, GLuint texture) {
    {
        std::lock_guard lock(request.mutex_);
        request.texture_ = texture;
        request.done_ = true;
    }
    request.served_.notify_all();
}

GLuint TextureStorageWorker::make(const Storage& storage) {
    // Earlier error flags are drained so that the check below sees only the errors raised by these
    // calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, storage.levels, storage.format, storage.width, storage.height);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Finished before the drawing context, which binds it anew, fills it.
    glFinish();
    // A size or format refused by the GPU deletes the name and returns 0, which take() then
    // reports as 0.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

void TextureStorageWorker::run() {
    // With no factory, no context, a failed makeCurrent or unloaded functions, usable is false:
    // every request is answered 0 and no warm-up is drawn.
    std::unique_ptr<UploadContext> context = factory_ ? factory_() : nullptr;
    const bool current = context && context->makeCurrent();
    const bool usable = current && loadGlFunctions();
    // Its objects are the worker context's: they go before it does.
    auto warmUp = usable ? std::make_unique<ShaderWarmUp>() : nullptr;
    for (;;) {
        std::shared_ptr<Request> request;
        std::optional<WarmUpDraw> warmUpDraw;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty() || !warmUps_.empty(); });
            // Work still queued at stop is left for the destructor to answer.
            if (stopping_) break;
            if (!queue_.empty()) {
                request = std::move(queue_.front());
                queue_.pop_front();
            } else {
                warmUpDraw = warmUps_.front();
                warmUps_.pop_front();
            }
        }
        if (warmUpDraw) {
            const bool drawn = warmUp && warmUp->draw(*warmUpDraw);
            std::lock_guard lock(mutex_);
            // Only successful draws are counted.
            if (drawn) ++warmUpsDrawn_;
            continue;
        }
        // A request that only the worker still holds was dropped: nothing to make.
        const bool dropped = request.use_count() == 1;
        answer(*request, usable && !dropped ? make(request->storage_) : 0);
        // The last holder of a dropped request frees its texture here, in the worker's context.
        request.reset();
        {
            std::lock_guard lock(mutex_);
            // Counted after the answer and the reset, so a waiter woken through waitForMore finds
            // the request already answered.
            ++served_;
        }
        changed_.notify_all();
    }
    warmUp.reset();
    // doneCurrent runs only when makeCurrent succeeded, and the context is released after the
    // warm-up objects are gone.
    if (current) context->doneCurrent();
    context.reset();
}

}  // namespace orvalis::render
