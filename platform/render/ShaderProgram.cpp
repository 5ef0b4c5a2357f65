/*
 * Compiles and links GLSL programs. Compile or link failures become render errors that carry the
 * driver's info log. build compiles the vertex stage, then the fragment stage, then links.
 * buildScene also points each u_texture[i] sampler at texture unit i. uniform looks up uniform
 * locations and caches them by name.
 */
#include "platform/render/internal/ShaderProgram.h"

#include <string>
#include <vector>

#include "platform/render/RenderError.h"

namespace orvalis::render {
namespace {

Result<GlShader> compile(GLenum stage, std::string_view source) {
    GlShader shader(glCreateShader(stage));
    const char* text = source.data();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader.get(), 1, &text, &length);
    glCompileShader(shader.get());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint logLength = 0;
    glGetShaderiv(shader.get(), GL_INFO_LOG_LENGTH, &logLength);
    // The log buffer holds at least one character, so log.data() is a terminated string even when
    // the driver reports a length of zero.
    std::vector<char> log(static_cast<std::size_t>(logLength > 0 ? logLength : 1), '\0');
    glGetShaderInfoLog(shader.get(), static_cast<GLsizei>(log.size()), nullptr, log.data());
    return fail(kRenderErrorDomain, kRenderShaderNotCompiled,
                std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader failed to compile: " +
                    log.data());
}

}  // namespace

Result<ShaderProgram> ShaderProgram::build(std::string_view vertexSource, std::string_view fragmentSource) {
    auto vertex = compile(GL_VERTEX_SHADER, vertexSource);
    // A vertex failure returns before the fragment stage is compiled.
    if (!vertex) return fail(vertex.error());
    auto fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!fragment) return fail(fragment.error());

    ShaderProgram result;
    result.program_ = GlProgram(glCreateProgram());
    const GLuint program = result.program_.get();
    glAttachShader(program, vertex->get());
    glAttachShader(program, fragment->get());
    glLinkProgram(program);
    // Detached once linked, because the linked program no longer needs the shader objects.
    glDetachShader(program, vertex->get());
    glDetachShader(program, fragment->get());
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // On a failed link, result and its program object are discarded along with the error.
    if (!ok) {
        GLint logLength = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        std::vector<char> log(static_cast<std::size_t>(logLength > 0 ? logLength : 1), '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
        return fail(kRenderErrorDomain, kRenderShaderNotLinked,
                    std::string("shader program failed to link: ") + log.data());
    }
    return result;
}

Result<ShaderProgram> ShaderProgram::buildScene(const SceneShaderVariant& variant) {
    auto built = build(sceneVertexShaderSource(), sceneFragmentShaderSource(variant));
    if (!built) return built;
    // glUniform1i sets values on the current program, so the program is bound first and is left
    // bound on return.
    glUseProgram(built->id());
    for (int unit = 0; unit < kTextureSlotCount; ++unit)
        glUniform1i(built->uniform("u_texture[" + std::to_string(unit) + "]"), unit);
    return built;
}

// Locations of -1, meaning the uniform is unknown or unused, are cached too, so each name is
// queried from GL at most once per program.
GLint ShaderProgram::uniform(const std::string& name) const {
    auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    const GLint location = glGetUniformLocation(program_.get(), name.c_str());
    locations_.emplace(name, location);
    return location;
}

}  // namespace orvalis::render
