/*
 * Provides GLSL 3.30 source for the scene shaders: a fixed vertex shader, and a fragment shader
 * made of #define lines for one variant followed by a shared body. The variant chooses which
 * texture slots are sampled, whether lighting is skipped, and how many lights the loop visits. The
 * body does metallic-roughness shading with a GGX specular term, direct lights, ambient light and
 * a built-in grey surrounding. It then tone maps, adds emission, optionally encodes to sRGB, and
 * writes premultiplied alpha.
 */
#include "platform/render/internal/ShaderSources.h"

#include <string>

namespace orvalis::render {

// Returns the same text on every call; attribute locations 0 to 6 are fixed here and must match
// the layout that the vertex arrays set up.
const char* sceneVertexShaderSource() {
    // Normals are transformed by the cofactor of the model's 3 x 3 part, times the sign of its
    // determinant. For a mirror with scale (-1, 1, 1), the cofactor is diag(1, -1, -1) and the
    // determinant is -1. Normal (1, 0, 0) becomes (-1, 0, 0), and normal (0, 1, 0) stays (0, 1,
    // 0). Tangents use the plain 3 x 3 part, with w flipped by the same sign so the bitangent
    // keeps its side.
    return R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_tangent;
layout(location = 3) in vec2 a_texcoord0;
layout(location = 4) in vec2 a_texcoord1;
layout(location = 5) in vec4 a_color;
layout(location = 6) in mat4 a_instance;  // identity when the draw is not instanced

uniform mat4 u_model;
uniform mat4 u_viewProjection;
uniform bool u_vertexColors;  // false: the material ignores COLOR_0

out vec3 v_worldPosition;
out vec3 v_normal;
out vec4 v_tangent;
out vec2 v_texcoord0;
out vec2 v_texcoord1;
out vec4 v_color;

void main() {
    mat4 model = u_model * a_instance;
    vec4 world = model * vec4(a_position, 1.0);
    v_worldPosition = world.xyz;
    // The cofactor matrix is the inverse transpose scaled by the determinant: normals stay
    // perpendicular under non-uniform scale, and the sign keeps them outward when mirrored.
    mat3 m = mat3(model);
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    float handedness = dot(cross(m[0], m[1]), m[2]) < 0.0 ? -1.0 : 1.0;
    v_normal = cofactor * a_normal * handedness;
    v_tangent = vec4(m * a_tangent.xyz, a_tangent.w * handedness);
    v_texcoord0 = a_texcoord0;
    v_texcoord1 = a_texcoord1;
    v_color = u_vertexColors ? a_color : vec4(1.0);
    gl_Position = u_viewProjection * world;
    gl_PointSize = 1.0;
}
)";
}

namespace {

// The fragment shader without its first line; TEXTURE_0 .. TEXTURE_4, UNLIT and LIGHT_COUNT
// come from the variant's definitions.
const char* kSceneFragmentBody = R"(
in vec3 v_worldPosition;
in vec3 v_normal;
in vec4 v_tangent;
in vec2 v_texcoord0;
in vec2 v_texcoord1;
in vec4 v_color;

layout(location = 0) out vec4 o_color;

const float PI = 3.14159265358979;
const int MAX_LIGHTS = 16;

// Material.
uniform vec4 u_baseColor;
uniform float u_metallic;
uniform float u_roughness;
uniform vec3 u_emissive;
uniform float u_normalScale;
uniform float u_occlusionStrength;
uniform int u_alphaMode;     // 0 opaque, 1 mask, 2 blend
uniform float u_alphaCutoff;
uniform bool u_hasNormals;   // false: flat normals from the surface's derivatives
uniform bool u_hasTangents;

uniform sampler2D u_texture[5];   // base colour, metallic-roughness, normal, occlusion, emissive
uniform int u_textureSet[5];
uniform mat3 u_textureTransform[5];

// Lighting.
uniform vec3 u_cameraPosition;
uniform int u_lightType[MAX_LIGHTS];        // 1 directional, 2 point, 3 spot
uniform vec3 u_lightColor[MAX_LIGHTS];      // colour x intensity / 1000
uniform vec3 u_lightPosition[MAX_LIGHTS];
uniform vec3 u_lightDirection[MAX_LIGHTS];  // the direction the light travels
uniform float u_lightRange[MAX_LIGHTS];     // 0: unlimited
uniform vec2 u_lightSpotCos[MAX_LIGHTS];    // cosines of the inner and outer half-angles
uniform vec3 u_ambient;                     // sum of the ambient lights
uniform float u_environment;                // strength of the built-in neutral surroundings
uniform bool u_outputSrgb;                  // encode for display (else linear, premultiplied)

vec2 texcoord(int slot) {
    vec2 uv = u_textureSet[slot] == 1 ? v_texcoord1 : v_texcoord0;
    return (u_textureTransform[slot] * vec3(uv, 1.0)).xy;
}

vec4 sampleSlot(int slot) {
    // Constant indices only: sampler arrays may not be indexed by a variable in 3.30.
    if (slot == 0) return texture(u_texture[0], texcoord(0));
    if (slot == 1) return texture(u_texture[1], texcoord(1));
    if (slot == 2) return texture(u_texture[2], texcoord(2));
    if (slot == 3) return texture(u_texture[3], texcoord(3));
    return texture(u_texture[4], texcoord(4));
}

// The surroundings of physically based materials when the scene brings none: a soft grey
// sky over a darker ground, brighter above than below, so that metals reflect something.
vec3 environment(vec3 direction) {
    float up = clamp(direction.y * 0.5 + 0.5, 0.0, 1.0);
    return vec3(mix(0.45, 1.0, smoothstep(0.0, 1.0, up)));
}

// Split-sum approximation of the GGX reflectance integral (analytic fit; no lookup table).
vec2 environmentBrdf(float NdotV, float roughness) {
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * NdotV)) * r.x + r.y;
    return vec2(-1.04, 1.04) * a004 + r.zw;
}

float distributionGgx(float NdotH, float alpha) {
    float a2 = alpha * alpha;
    float d = NdotH * NdotH * (a2 - 1.0) + 1.0;
    return a2 / (PI * d * d);
}

float visibilitySmithGgx(float NdotL, float NdotV, float alpha) {
    float a2 = alpha * alpha;
    float v = NdotL * sqrt(NdotV * NdotV * (1.0 - a2) + a2);
    float l = NdotV * sqrt(NdotL * NdotL * (1.0 - a2) + a2);
    float sum = v + l;
    return sum > 0.0 ? 0.5 / sum : 0.0;
}

vec3 fresnelSchlick(vec3 f0, float VdotH) {
    return f0 + (1.0 - f0) * pow(1.0 - VdotH, 5.0);
}

// Linear up to 0.76, then a hyperbolic shoulder towards 1 that scales all three channels
// alike (the hue stays): highlights keep their shape instead of clipping to flat white, and
// everything below the shoulder is untouched.
vec3 toneMap(vec3 color) {
    const float start = 0.76;
    float peak = max(color.r, max(color.g, color.b));
    if (peak <= start) return color;
    const float d = 1.0 - start;
    return color * ((1.0 - d * d / (peak + d - start)) / peak);
}

vec3 encodeSrgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

vec3 surfaceNormal(vec2 normalUv, bool useNormalMap) {
    vec3 dpdx = dFdx(v_worldPosition);
    vec3 dpdy = dFdy(v_worldPosition);
    vec3 n;
    if (u_hasNormals) {
        n = normalize(v_normal);
        if (!gl_FrontFacing) n = -n;
    } else {
        n = normalize(cross(dpdx, dpdy));
    }
    if (!useNormalMap) return n;
    vec3 t;
    vec3 b;
    if (u_hasTangents && u_hasNormals) {
        t = normalize(v_tangent.xyz - n * dot(n, v_tangent.xyz));
        b = cross(n, t) * (v_tangent.w < 0.0 ? -1.0 : 1.0);
        if (!gl_FrontFacing) { t = -t; b = -b; }
    } else {
        // Tangent frame from the texture coordinates' derivatives: t along increasing u, b
        // along decreasing v (a normal map's +y points to the image's top, where v = 0).
        vec2 dudx = dFdx(normalUv);
        vec2 dudy = dFdy(normalUv);
        vec3 dp2perp = cross(dpdy, n);
        vec3 dp1perp = cross(n, dpdx);
        t = dp2perp * dudx.x + dp1perp * dudy.x;
        b = -(dp2perp * dudx.y + dp1perp * dudy.y);
        float scale = max(dot(t, t), dot(b, b));
        if (scale <= 0.0) return n;
        scale = inversesqrt(scale);
        t *= scale;
        b *= scale;
    }
    vec3 m = texture(u_texture[2], normalUv).xyz * 2.0 - 1.0;
    m.xy *= u_normalScale;
    vec3 mapped = t * m.x + b * m.y + n * m.z;
    float l = length(mapped);
    return l > 0.0 ? mapped / l : n;
}

void main() {
    vec4 base = u_baseColor * v_color;
    if (TEXTURE_0) base *= sampleSlot(0);
    float alpha = base.a;
    if (u_alphaMode == 1) {
        if (alpha < u_alphaCutoff) discard;
        alpha = 1.0;
    } else if (u_alphaMode == 0) {
        alpha = 1.0;
    }

    vec3 color;
    if (UNLIT) {
        color = base.rgb;
    } else {
        float metallic = u_metallic;
        float roughness = u_roughness;
        if (TEXTURE_1) {
            vec4 mr = sampleSlot(1);
            roughness *= mr.g;
            metallic *= mr.b;
        }
        metallic = clamp(metallic, 0.0, 1.0);
        roughness = clamp(roughness, 0.03, 1.0);
        float alphaRoughness = roughness * roughness;

        vec3 n = surfaceNormal(texcoord(2), TEXTURE_2);
        vec3 v = normalize(u_cameraPosition - v_worldPosition);
        float NdotV = clamp(abs(dot(n, v)), 0.001, 1.0);
        vec3 diffuseColor = base.rgb * (1.0 - metallic);
        vec3 f0 = mix(vec3(0.04), base.rgb, metallic);

        // A single GGX bounce loses the light that rough surfaces scatter more than once,
        // which leaves rough metals grey-black; the lost share is given back (scaled by f0,
        // so dielectrics barely change).
        vec2 brdf = environmentBrdf(NdotV, roughness);
        float singleScatterAlbedo = brdf.x + brdf.y;
        vec3 compensation = 1.0 + f0 * (1.0 / max(singleScatterAlbedo, 0.05) - 1.0);

        // A light of strength 1 facing a white diffuse surface shows it white.
        vec3 direct = vec3(0.0);
        for (int i = 0; i < LIGHT_COUNT; ++i) {
            vec3 l;
            vec3 radiance = u_lightColor[i];
            if (u_lightType[i] == 1) {
                l = -u_lightDirection[i];
            } else {
                vec3 toLight = u_lightPosition[i] - v_worldPosition;
                float distance = length(toLight);
                l = distance > 0.0 ? toLight / distance : n;
                if (u_lightRange[i] > 0.0) {
                    float ratio = distance / u_lightRange[i];
                    radiance *= clamp(1.0 - ratio * ratio * ratio * ratio, 0.0, 1.0);
                }
                if (u_lightType[i] == 3) {
                    float cd = dot(u_lightDirection[i], -l);
                    radiance *= smoothstep(u_lightSpotCos[i].y, max(u_lightSpotCos[i].x, u_lightSpotCos[i].y + 1e-4), cd);
                }
            }
            float NdotL = clamp(dot(n, l), 0.0, 1.0);
            if (NdotL <= 0.0) continue;
            vec3 h = normalize(l + v);
            float NdotH = clamp(dot(n, h), 0.0, 1.0);
            float VdotH = clamp(dot(v, h), 0.0, 1.0);
            vec3 f = fresnelSchlick(f0, VdotH);
            vec3 specular = compensation * f * distributionGgx(NdotH, alphaRoughness) * visibilitySmithGgx(NdotL, NdotV, alphaRoughness);
            direct += ((1.0 - f) * diffuseColor + PI * specular) * radiance * NdotL;
        }

        float occlusion = 1.0;
        if (TEXTURE_3) occlusion = 1.0 + u_occlusionStrength * (sampleSlot(3).r - 1.0);

        // Ambient lights and the built-in surroundings light the surface from all sides.
        vec3 singleScatter = f0 * brdf.x + brdf.y;
        vec3 averageFresnel = f0 + (1.0 - f0) / 21.0;
        float lost = 1.0 - singleScatterAlbedo;
        vec3 specularAlbedo = singleScatter + singleScatter * averageFresnel * lost / (1.0 - lost * averageFresnel);
        vec3 r = reflect(-v, n);
        vec3 blurred = mix(environment(r), vec3(0.72), roughness);
        vec3 surroundings = u_ambient * (diffuseColor + specularAlbedo)
                          + u_environment * (diffuseColor * environment(n) + specularAlbedo * blurred);
        color = direct + surroundings * occlusion;
        color = toneMap(color);

        vec3 emissive = u_emissive;
        if (TEXTURE_4) emissive *= sampleSlot(4).rgb;
        color += emissive;
    }

    if (u_outputSrgb) color = encodeSrgb(color);
    o_color = vec4(color * alpha, alpha);
}
)";

}  // namespace

// Builds the fragment source for one variant. For textures = 0b00101, unlit false and lightCount
// 2, the output has TEXTURE_0 and TEXTURE_2 true, TEXTURE_1, TEXTURE_3 and TEXTURE_4 false, UNLIT
// false and LIGHT_COUNT 2. Because these are constants, the body's branches and loop bound are
// fixed at compile time for each variant.
std::string sceneFragmentShaderSource(const SceneShaderVariant& variant) {
    // GLSL requires the #version directive before anything but comments and white space, so it
    // leads and the body follows it.
    std::string source = "#version 330 core\n";
    // The body reads TEXTURE_0 through TEXTURE_4, so each slot it names must be defined here; bit
    // i of variant.textures selects slot i.
    for (int slot = 0; slot < kTextureSlotCount; ++slot)
        source += "#define TEXTURE_" + std::to_string(slot) + ((variant.textures >> slot) & 1u ? " true\n" : " false\n");
    source += variant.unlit ? "#define UNLIT true\n" : "#define UNLIT false\n";
    // The value bounds the light loop, so it should not exceed the body's MAX_LIGHTS of 16 entries
    // in the light uniform arrays.
    source += "#define LIGHT_COUNT " + std::to_string(variant.lightCount) + "\n";
    // In the body, mask mode discards below u_alphaCutoff and then, like opaque mode, forces alpha
    // to 1. Roughness is clamped to at least 0.03. Range falloff is 1 - ratio^4, so a light at
    // half its range keeps 0.9375. The tone map leaves peaks up to 0.76 alone; a peak of 1.0
    // becomes 1 - 0.0576 / 0.48 = 0.88. Emission is added after tone mapping, and the output is
    // colour times alpha, with alpha beside it.
    return source + kSceneFragmentBody;
}

}  // namespace orvalis::render
