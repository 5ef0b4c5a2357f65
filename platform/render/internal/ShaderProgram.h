#pragma once
// A linked GLSL program with its uniform locations looked up by name once.
// Used on the thread where its context is current.

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/Error.h"
#include "platform/render/internal/GlHandle.h"
#include "platform/render/internal/ShaderSources.h"

namespace orvalis::render {

class ShaderProgram {
public:
    ShaderProgram() = default;

    // Compiles and links the two stages; the error names the stage and carries the
    // driver's log. Attribute locations come from the sources' layout qualifiers.
    [[nodiscard]] static Result<ShaderProgram> build(std::string_view vertexSource, std::string_view fragmentSource);
    // The scene program of `variant`, its samplers on the texture units of their slots
    // (TextureUnit). Leaves it the current program.
    [[nodiscard]] static Result<ShaderProgram> buildScene(const SceneShaderVariant& variant);

    GLuint id() const { return program_.get(); }
    explicit operator bool() const { return static_cast<bool>(program_); }
    // -1 when the program has no active uniform of that name.
    GLint uniform(const std::string& name) const;

private:
    GlProgram program_;
    mutable std::unordered_map<std::string, GLint> locations_;
};

}  // namespace orvalis::render
