/*
 * A handle holds one name, and its deleter is chosen as a function-pointer template argument, so
 * each alias below is its own type. The make* functions generate one name with the current context
 * and wrap it. Moving passes the name on and leaves the source at 0, so one name always has one
 * owner.
 */
#pragma once
// Move-only owners of OpenGL object names. Each frees its name when destroyed, so the
// context that made it must be current then (the renderer guarantees this for everything
// it owns). Used on the thread where that context is current.

#include <utility>

#include "platform/render/internal/GlFunctions.h"

namespace orvalis::render {

// Delete receives the bare name and is only ever called with a nonzero one.
template <void (*Delete)(GLuint)>
class GlHandle {
public:
    GlHandle() = default;
    // Explicit, so adopting a raw name has to be spelled out; the handle then deletes it.
    explicit GlHandle(GLuint name) : name_(name) {}
    ~GlHandle() { reset(); }
    // The source is left at 0, so its destructor deletes nothing.
    GlHandle(GlHandle&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
    GlHandle& operator=(GlHandle&& other) noexcept {
        // Without this check, a self-move would delete the name and then take back 0, losing it.
        if (this != &other) {
            reset();
            name_ = std::exchange(other.name_, 0);
        }
        return *this;
    }
    GlHandle(const GlHandle&) = delete;
    GlHandle& operator=(const GlHandle&) = delete;

    GLuint get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    // Can be called again after a reset: a second call finds 0 and deletes nothing.
    void reset() {
        if (name_) Delete(name_);
        name_ = 0;
    }

private:
    GLuint name_ = 0;
};

namespace gldelete {
// Adapters that give each glDelete* the void(GLuint) shape the template needs; programs and
// shaders delete by name, the others by count and pointer.
inline void buffer(GLuint name) { glDeleteBuffers(1, &name); }
inline void vertexArray(GLuint name) { glDeleteVertexArrays(1, &name); }
inline void texture(GLuint name) { glDeleteTextures(1, &name); }
inline void sampler(GLuint name) { glDeleteSamplers(1, &name); }
inline void framebuffer(GLuint name) { glDeleteFramebuffers(1, &name); }
inline void renderbuffer(GLuint name) { glDeleteRenderbuffers(1, &name); }
inline void program(GLuint name) { glDeleteProgram(name); }
inline void shader(GLuint name) { glDeleteShader(name); }
}  // namespace gldelete

using GlBuffer = GlHandle<gldelete::buffer>;
using GlVertexArray = GlHandle<gldelete::vertexArray>;
using GlTexture = GlHandle<gldelete::texture>;
using GlSampler = GlHandle<gldelete::sampler>;
using GlFramebuffer = GlHandle<gldelete::framebuffer>;
using GlRenderbuffer = GlHandle<gldelete::renderbuffer>;
using GlProgram = GlHandle<gldelete::program>;
using GlShader = GlHandle<gldelete::shader>;

// Each generates one name in the current context, so the matching deleter must later run with a
// context of that share group current.
inline GlBuffer makeBuffer() { GLuint n = 0; glGenBuffers(1, &n); return GlBuffer(n); }
inline GlVertexArray makeVertexArray() { GLuint n = 0; glGenVertexArrays(1, &n); return GlVertexArray(n); }
inline GlTexture makeTexture() { GLuint n = 0; glGenTextures(1, &n); return GlTexture(n); }
inline GlSampler makeSampler() { GLuint n = 0; glGenSamplers(1, &n); return GlSampler(n); }
inline GlFramebuffer makeFramebuffer() { GLuint n = 0; glGenFramebuffers(1, &n); return GlFramebuffer(n); }
inline GlRenderbuffer makeRenderbuffer() { GLuint n = 0; glGenRenderbuffers(1, &n); return GlRenderbuffer(n); }

}  // namespace orvalis::render
