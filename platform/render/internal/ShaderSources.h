#pragma once
// GLSL 3.30 sources of the scene program: one program for every material, with uniforms
// choosing the textures, lighting and output encoding, so that a process compiles it once.
// Thread-safe (constant text).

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

const char* sceneVertexShaderSource();
const char* sceneFragmentShaderSource();

}  // namespace orvalis::render
