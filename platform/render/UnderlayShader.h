#pragma once
// The pass a window draws under the picture: one colour (the uniform "u_color") over the
// whole framebuffer, drawn as one triangle of 3 vertices without attributes that covers it,
// blended under what is there. The renderer can clear to that colour instead (Renderer.h,
// setUnderlayColor); the window and the tests that compare the two use these sources.

namespace orvalis::render {

inline constexpr const char* kUnderlayVertexShader = R"(#version 330 core
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUnderlayFragmentShader = R"(#version 330 core
uniform vec4 u_color;
out vec4 fragColor;
void main() { fragColor = u_color; }
)";

}  // namespace orvalis::render
