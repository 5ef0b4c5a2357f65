// The least a GPU thumbnail can cost on this machine: open the surfaceless EGL display, make an
// OpenGL 3.3 core context, compile one shader program, draw one triangle into a 256 x 256
// framebuffer and read the pixels back. bench/thumbnails.sh times the thumbnailer against it.
// EGL is linked directly and the few GL entry points are looked up through it: nothing else
// is loaded.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdio>
#include <vector>

namespace {

// Side of the square render target; read back as RGBA8 it is 256 * 256 * 4 = 262144 bytes, and the
// checked middle pixel sits at row and column 128.
constexpr int kSize = 256;

// Looks up one GL entry point through EGL into f, cast to f's own pointer type, and names it on
// standard error when it is missing. Chained with && in main, loading stops at the first missing
// name, so only that one is reported.
template <typename F>
bool load(F& f, const char* name) {
    f = reinterpret_cast<F>(eglGetProcAddress(name));
    if (!f) std::fprintf(stderr, "no %s\n", name);
    return f != nullptr;
}

// Reports which step failed and returns 1, so main can hand it back as the exit status in one
// statement.
int fail(const char* what) {
    std::fprintf(stderr, "thumbnail_floor: %s failed\n", what);
    return 1;
}

}  // namespace

int main() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return fail("eglGetPlatformDisplayEXT");
    // The surfaceless platform gives a display with no window system, so nothing here needs a
    // running display server.
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return fail("eglInitialize");
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("eglBindAPI");
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // No config here and no surfaces below: there is no default framebuffer, so every draw must go
    // to the framebuffer object made further down.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) return fail("eglCreateContext");
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return fail("eglMakeCurrent");

    PFNGLCREATESHADERPROC glCreateShader;
    PFNGLSHADERSOURCEPROC glShaderSource;
    PFNGLCOMPILESHADERPROC glCompileShader;
    PFNGLCREATEPROGRAMPROC glCreateProgram;
    PFNGLATTACHSHADERPROC glAttachShader;
    PFNGLLINKPROGRAMPROC glLinkProgram;
    PFNGLGETPROGRAMIVPROC glGetProgramiv;
    PFNGLUSEPROGRAMPROC glUseProgram;
    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer;
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer;
    PFNGLGENVERTEXARRAYSPROC glGenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC glBindVertexArray;
    PFNGLVIEWPORTPROC glViewport;
    PFNGLCLEARPROC glClear;
    PFNGLDRAWARRAYSPROC glDrawArrays;
    PFNGLREADPIXELSPROC glReadPixels;
    // Entry points are loaded only after the context is current, in one chain; any null pointer
    // ends the program before a GL call is made.
    if (!(load(glCreateShader, "glCreateShader") && load(glShaderSource, "glShaderSource") &&
          load(glCompileShader, "glCompileShader") && load(glCreateProgram, "glCreateProgram") &&
          load(glAttachShader, "glAttachShader") && load(glLinkProgram, "glLinkProgram") &&
          load(glGetProgramiv, "glGetProgramiv") && load(glUseProgram, "glUseProgram") &&
          load(glGenFramebuffers, "glGenFramebuffers") && load(glBindFramebuffer, "glBindFramebuffer") &&
          load(glGenRenderbuffers, "glGenRenderbuffers") && load(glBindRenderbuffer, "glBindRenderbuffer") &&
          load(glRenderbufferStorage, "glRenderbufferStorage") &&
          load(glFramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
          load(glGenVertexArrays, "glGenVertexArrays") && load(glBindVertexArray, "glBindVertexArray") &&
          load(glViewport, "glViewport") && load(glClear, "glClear") && load(glDrawArrays, "glDrawArrays") &&
          load(glReadPixels, "glReadPixels")))
        return fail("eglGetProcAddress");

    // The triangle's corners come from the vertex index: no buffer to upload.
    const char* vertexSource = "#version 330 core\n"
                               "void main() {\n"
                               "    vec2 p = vec2(float(gl_VertexID == 1), float(gl_VertexID == 2)) * 2.0 - 0.5;\n"
                               "    gl_Position = vec4(p, 0.0, 1.0);\n"
                               "}\n";
    const char* fragmentSource = "#version 330 core\n"
                                 "out vec4 color;\n"
                                 "void main() { color = vec4(1.0, 0.5, 0.25, 1.0); }\n";
    // Compile status is never read: a shader that failed to compile makes the link fail, and the
    // link check below catches that.
    const GLuint program = glCreateProgram();
    for (auto [stage, source] : {std::pair{GL_VERTEX_SHADER, vertexSource}, {GL_FRAGMENT_SHADER, fragmentSource}}) {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return fail("glLinkProgram");

    GLuint framebuffer = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    GLuint vertexArray = 0;
    // A core profile context refuses glDrawArrays with no vertex array object bound, even though
    // the shader reads no attributes.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);

    // Maps clip space over the whole renderbuffer. The vertex shader puts the corners at
    // (-0.5,-0.5), (1.5,-0.5) and (-0.5,1.5), so the triangle covers everything below the line x +
    // y = 1, the centre included.
    glViewport(0, 0, kSize, kSize);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<unsigned char> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // The middle of the picture lies inside the triangle: proof that something was drawn.
    const unsigned char* middle = &pixels[(kSize / 2 * kSize + kSize / 2) * 4];
    // Red 1.0 and alpha 1.0 both become 255, while the default clear colour has alpha 0, so an
    // undrawn middle fails the alpha test. The middle pixel starts at byte (128 * 256 + 128) * 4 =
    // 131584.
    const bool drawn = middle[0] == 255 && middle[3] == 255;
    // The context is released and the display terminated before the result is reported, so
    // teardown also runs when nothing was drawn.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    if (!drawn) return fail("drawing");
    return 0;
}
