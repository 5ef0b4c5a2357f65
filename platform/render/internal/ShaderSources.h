#pragma once
// GLSL 3.30 sources of the scene program. The fragment shader is made per variant: which
// texture slots are sampled, whether the material is lit and how many lights there are are
// constants of the text, so the driver compiles only the code a draw uses (a software
// rasterizer spends most of a small render compiling shaders); the rest (factors, texture
// transforms, light values, output encoding) are uniforms. Thread-safe.

#include <compare>
#include <string>

namespace orvalis::render {

// Attribute locations shared by the sources and the mesh upload.
enum AttributeLocation : unsigned {
    kAttributePosition = 0,
    kAttributeNormal = 1,
    kAttributeTangent = 2,
    kAttributeTexcoord0 = 3,
    kAttributeTexcoord1 = 4,
    kAttributeColor = 5,
    kAttributeInstance0 = 6,  // four columns of the instance transform: 6, 7, 8, 9
};

// Texture units of the material slots.
enum TextureUnit : int {
    kUnitBaseColor = 0,
    kUnitMetallicRoughness = 1,
    kUnitNormal = 2,
    kUnitOcclusion = 3,
    kUnitEmissive = 4,
    kTextureSlotCount = 5,
};

// Lights beyond this number in one scene are not drawn.
constexpr int kMaxLights = 16;

// What a fragment shader variant is made for.
struct SceneShaderVariant {
    unsigned textures = 0;  // bit i: texture slot i (TextureUnit) is sampled
    bool unlit = false;
    int lightCount = 0;     // 0 .. kMaxLights

    int key() const { return static_cast<int>(textures) | (unlit ? 1 << 5 : 0) | lightCount << 6; }
    auto operator<=>(const SceneShaderVariant&) const = default;
};

const char* sceneVertexShaderSource();
std::string sceneFragmentShaderSource(const SceneShaderVariant& variant);

}  // namespace orvalis::render
