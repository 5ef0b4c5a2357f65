#pragma once
// Makes textures' storage on a thread of its own, in an upload context that shares objects
// with the drawing context. Making a large texture's storage (every mipmap level at once)
// has the driver allocate and clear tens of megabytes, which can take longer than a window
// may stop for; the drawing thread then only fills the levels. Requests are served in the
// order they came, on a thread started by the first one; each request's texture is made and
// finished (glFinish) before the drawing thread can take it.
//
// When no storage is asked for, the worker draws the warm-ups it was given (ShaderWarmUp.h),
// one at a time, so that the driver's code for the drawing thread's next frame is compiled
// here; a storage request that comes meanwhile waits for the one draw under way at most.
//
// The worker and its requests are used on the drawing thread (its context current when a
// request goes); the factory's context lives on the worker's thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/render/UploadContext.h"
#include "platform/render/internal/GlFunctions.h"
#include "platform/render/internal/ShaderWarmUp.h"

namespace orvalis::render {

class TextureStorageWorker {
public:
    using Clock = std::chrono::steady_clock;

    // What glTexStorage2D makes for a 2D texture.
    struct Storage {
        GLsizei levels = 1;
        GLenum format = GL_RGBA8;
        GLsizei width = 1, height = 1;
    };

    // One texture asked for. Dropping it before its texture is taken frees the texture
    // (on the drawing thread when it is made already, else on the worker once it is).
    class Request {
    public:
        ~Request();
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;
        // Nothing while the worker makes it; then the texture's name, which the caller owns
        // from now on, or 0 when the worker could not make it (the caller makes it itself).
        // Taken once.
        std::optional<GLuint> take();
        // Waits until take() has an answer.
        void wait();

    private:
        friend class TextureStorageWorker;
        explicit Request(const Storage& storage) : storage_(storage) {}
        const Storage storage_;
        std::mutex mutex_;
        std::condition_variable served_;
        bool done_ = false;
        bool taken_ = false;
        GLuint texture_ = 0;
    };

    explicit TextureStorageWorker(UploadContextFactory factory);
    // Waits for the request being served (or the warm-up being drawn); those not yet served
    // are answered with 0, and the warm-ups not yet drawn are dropped.
    ~TextureStorageWorker();
    TextureStorageWorker(const TextureStorageWorker&) = delete;
    TextureStorageWorker& operator=(const TextureStorageWorker&) = delete;

    [[nodiscard]] std::shared_ptr<Request> request(const Storage& storage);

    // How many requests have been served so far; with waitForMore(), a caller that found
    // its requests unserved sleeps until one more is, instead of asking again and again.
    std::uint64_t servedCount();
    void waitForMore(std::uint64_t served, Clock::time_point deadline);

    // Draws `draw` when no storage is asked for (after the warm-ups given before it).
    void warmUp(const WarmUpDraw& draw);
    // Drops the warm-ups not yet drawn (those of a scene no longer shown) and returns them.
    std::vector<WarmUpDraw> dropWarmUps();
    // How many warm-ups have been drawn so far (dropped ones and those the worker's context
    // could not draw are not counted).
    std::uint64_t warmUpsDrawn();

private:
    void run();
    // Makes `storage` in the worker's context; 0 when the GPU refuses.
    static GLuint make(const Storage& storage);
    static void answer(Request& request, GLuint texture);

    UploadContextFactory factory_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Request>> queue_;
    std::deque<WarmUpDraw> warmUps_;
    std::uint64_t served_ = 0;
    std::uint64_t warmUpsDrawn_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvalis::render
