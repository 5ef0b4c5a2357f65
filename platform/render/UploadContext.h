#pragma once
// An OpenGL context in the share group of the context a renderer draws with, used on a
// worker thread to make textures' storage there instead of on the drawing thread. A window
// makes them (its toolkit owns its contexts); the renderer calls the factory, makeCurrent(),
// doneCurrent() and the destructor on its worker thread only.

#include <functional>
#include <memory>

namespace orvalis::render {

class UploadContext {
public:
    virtual ~UploadContext() = default;
    // Makes the context current on the calling thread; false when it cannot be.
    [[nodiscard]] virtual bool makeCurrent() = 0;
    virtual void doneCurrent() = 0;
};

// Makes an upload context on the calling (worker) thread; none when it cannot.
using UploadContextFactory = std::function<std::unique_ptr<UploadContext>()>;

}  // namespace orvalis::render
