#pragma once
// Whether this display can show OpenGL views. A window that holds one (a QOpenGLWidget, such
// as the scene view) is put together through OpenGL by the toolkit, which crashes at the
// window's first frame when it cannot make an OpenGL context for it: on an X server without
// GLX (as some remote desktops are) or on the offscreen platform. The views ask here before
// they put an OpenGL view in a window, and say in words instead when the answer is no.
// Main thread only.

#include <optional>

#include "platform/foundation/Error.h"

namespace orvalis::ui {

inline constexpr const char* kOpenGLErrorDomain = "OpenGL";
inline constexpr int kOpenGLUnavailable = 1;

// Found once per process, by making an OpenGL 3.3 context (the renderer's); the first answer
// "no" is logged at error level with its reason. The error's message is the text the views
// show.
[[nodiscard]] const Status& openGLSupport();

// Tests: `status` is the answer from now on; none finds it anew from the display.
void setOpenGLSupportForTesting(std::optional<Status> status);

}  // namespace orvalis::ui
