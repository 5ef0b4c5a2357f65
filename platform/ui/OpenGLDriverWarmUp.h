#pragma once
// Starts the OpenGL driver on a thread of its own while the program builds its first window
// and loads its file. The first OpenGL context of a process pays for loading and setting up
// the driver (with a software rasterizer: its shader compiler and code generator, libraries
// of tens of megabytes); once that is done in the process, the window's own context starts
// quickly. The thread draws one small scene off screen with the renderer's own program, in
// a context of its own without any window, and ends.
//
// Make one as the program starts (before the application object, so that both overlap) and
// keep it for the program's life: the destructor waits for the thread, so the driver is
// never unloaded under it at exit.

#include <thread>

namespace orvalis::ui {

class OpenGLDriverWarmUp {
public:
    OpenGLDriverWarmUp();
    ~OpenGLDriverWarmUp();
    OpenGLDriverWarmUp(const OpenGLDriverWarmUp&) = delete;
    OpenGLDriverWarmUp& operator=(const OpenGLDriverWarmUp&) = delete;

    // Waits until the driver has been started (or found missing).
    void wait();

private:
    std::thread thread_;
};

}  // namespace orvalis::ui
