#pragma once
// The renderer's errors (domain "orvalis.render"). Plain constants; thread-safe.

namespace orvalis::render {

inline constexpr const char* kRenderErrorDomain = "orvalis.render";

// Codes of kRenderErrorDomain.
enum RenderErrorCode : int {
    kRenderShaderNotCompiled = 1,       // a shader did not compile (the driver's log follows)
    kRenderShaderNotLinked = 2,         // the shader program did not link (the driver's log follows)
    kRenderEmptyImage = 3,              // a picture was asked with a width or a height of 0
    kRenderImageTooLarge = 4,           // beyond the GPU's largest image or the memory a picture may take
    kRenderTargetNotMade = 5,           // the GPU could not make the off-screen framebuffer
    kRenderTargetNotPrepared = 6,       // the off-screen framebuffer was read before it was made
    kRenderReadBackFailed = 7,          // the picture could not be read back from the GPU
    kRenderDrawsOnlyThroughSnapshots = 10,  // drawScene() on a renderer made for a device
    kRenderNoScene = 11,                // the renderer has no scene to draw
    kRenderNoDevice = 12,               // snapshot() on a renderer made without a device
    kRenderNoContext = 13,              // the GPU refused an OpenGL context
    kRenderContextNotCurrent = 14,      // the renderer's context could not be made current
};

}  // namespace orvalis::render
