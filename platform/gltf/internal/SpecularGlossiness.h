#pragma once
// Conversion of KHR_materials_pbrSpecularGlossiness to the metallic-roughness model that
// the renderer draws. Pure functions; thread-safe.
//
// The solver: the specular colour's brightness above that of a dielectric (F0 = 0.04)
// tells how metallic the surface is. With perceived brightness
// b(c) = sqrt(0.299 r² + 0.587 g² + 0.114 b²), D = b(diffuse), S = b(specular) and
// k = 1 - max(specular), metallic m solves 0.04 m² + (D k / 0.96 + S - 0.08) m + (0.04 - S) = 0
// (0 when S < 0.04). The base colour blends what the diffuse colour implies for a
// dielectric, diffuse · k / 0.96 / (1 - m), with what the specular colour implies for a
// metal, (specular - 0.04 (1 - m)) / m, by m²; roughness = 1 - glossiness. A white
// specular of 1 and glossiness 1 is a polished metal; specular 0.04 keeps the diffuse
// colour as the base colour of a dielectric.

#include <array>
#include <memory>

#include "platform/foundation/RasterImage.h"

namespace orvalis::gltf {

struct MetallicRoughnessValues {
    std::array<double, 3> baseColor{1, 1, 1};  // linear RGB, each in [0, 1]
    double metallic = 0;
    double roughness = 1;
};

// Colours are linear RGB; every input is clamped to [0, 1] first.
MetallicRoughnessValues metallicRoughnessFromSpecularGlossiness(const std::array<double, 3>& diffuse,
                                                                const std::array<double, 3>& specular,
                                                                double glossiness);

// The textures of a converted material, baked pixel by pixel with the solver above.
struct BakedMetallicRoughness {
    // sRGB-encoded RGB with the diffuse alpha (texel × factor); replaces the base colour
    // texture and factor (the factors are folded in).
    std::shared_ptr<const RasterImage> baseColor;
    // Roughness in G, metalness in B (R and A 255); replaces the metallic-roughness texture
    // and factors (the metalness depends on the diffuse colour too, so a diffuse image
    // alone also gives one).
    std::shared_ptr<const RasterImage> metallicRoughness;
};

// Bakes the diffuse image (sRGB RGBA, may be null) and the specular-glossiness image
// (sRGB specular in RGB, linear glossiness in A, may be null) with their factors. The
// output has the specular-glossiness image's size, else the diffuse image's; the other
// image is read at the same relative position (the caller makes sure both use the same
// texture coordinates). Both null gives nothing. Large images are baked on several threads.
BakedMetallicRoughness bakeSpecularGlossiness(const RasterImage* diffuse, const RasterImage* specularGlossiness,
                                              const std::array<double, 4>& diffuseFactor,
                                              const std::array<double, 3>& specularFactor, double glossinessFactor);

// sRGB transfer function, per channel value in [0, 1].
double srgbToLinear(double value);
double linearToSrgb(double value);

}  // namespace orvalis::gltf
