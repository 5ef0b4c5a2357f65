#pragma once
// A rectangle of the bound framebuffer in pixels, origin at its bottom-left corner (OpenGL's
// window coordinates). Plain value; thread-safe.

namespace orvalis::render {

struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

}  // namespace orvalis::render
