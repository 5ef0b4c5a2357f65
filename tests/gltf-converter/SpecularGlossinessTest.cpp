// The specular-glossiness to metallic-roughness conversion on values whose result is
// known: dielectrics keep their diffuse colour, a specular of white or of gold over black
// is a pure metal of that colour, and the bake writes roughness and metalness per pixel.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gltf/internal/SpecularGlossiness.h"

namespace orvalis::gltf {
namespace {

struct ConversionCase {
    const char* name;
    std::array<double, 3> diffuse, specular;
    double glossiness;
    std::array<double, 3> baseColor;
    double metallic, roughness;
};

const ConversionCase kConversionCases[] = {
    // F0 = 0.04 is exactly a dielectric: the diffuse colour is the base colour.
    {"dielectric", {0.5, 0.2, 0.1}, {0.04, 0.04, 0.04}, 0.7, {0.5, 0.2, 0.1}, 0.0, 0.3},
    // Less specular than a dielectric still counts as one.
    {"dim dielectric", {0.8, 0.8, 0.8}, {0.01, 0.01, 0.01}, 0.0, {0.8 * 0.99 / 0.96, 0.8 * 0.99 / 0.96, 0.8 * 0.99 / 0.96}, 0.0, 1.0},
    {"white metal", {0.3, 0.3, 0.3}, {1, 1, 1}, 1.0, {1, 1, 1}, 1.0, 0.0},
    {"gold over black", {0, 0, 0}, {1.0, 0.766, 0.336}, 0.5, {1.0, 0.766, 0.336}, 1.0, 0.5},
    // Out-of-range inputs are clamped.
    {"clamped", {2, -1, 0.5}, {0.04, 0.04, 0.04}, 1.5, {1, 0, 0.5}, 0.0, 0.0},
};

TEST(SpecularGlossiness, KnownValuesConvert) {
    for (const ConversionCase& c : kConversionCases) {
        SCOPED_TRACE(c.name);
        const MetallicRoughnessValues v = metallicRoughnessFromSpecularGlossiness(c.diffuse, c.specular, c.glossiness);
        EXPECT_NEAR(v.metallic, c.metallic, 1e-6);
        EXPECT_NEAR(v.roughness, c.roughness, 1e-6);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v.baseColor[i], c.baseColor[i], 1e-5) << i;
    }
}

TEST(SpecularGlossiness, MoreSpecularIsNeverLessMetallic) {
    double last = -1;
    for (double s = 0; s <= 1.0001; s += 0.05) {
        const MetallicRoughnessValues v = metallicRoughnessFromSpecularGlossiness({0.5, 0.5, 0.5}, {s, s, s}, 0.5);
        EXPECT_GE(v.metallic, last - 1e-12) << s;
        EXPECT_GE(v.metallic, 0.0);
        EXPECT_LE(v.metallic, 1.0);
        last = v.metallic;
    }
    EXPECT_NEAR(last, 1.0, 1e-9);
}

TEST(SpecularGlossiness, BakeWritesRoughnessMetalnessAndBaseColourPerPixel) {
    // Pixel 0: sRGB 56 (linear just below 0.04, a dielectric), glossy. Pixel 1: white
    // specular (a metal), glossiness about one half.
    RasterImage specular(2, 1);
    const std::uint8_t p0[] = {56, 56, 56, 255}, p1[] = {255, 255, 255, 128};
    std::copy(std::begin(p0), std::end(p0), specular.pixel(0, 0));
    std::copy(std::begin(p1), std::end(p1), specular.pixel(1, 0));

    const BakedMetallicRoughness baked = bakeSpecularGlossiness(nullptr, &specular, {0.5, 0.5, 0.5, 0.8}, {1, 1, 1}, 1.0);
    ASSERT_TRUE(baked.baseColor && baked.metallicRoughness);
    ASSERT_EQ(baked.metallicRoughness->width, 2u);
    const std::uint8_t* mr0 = baked.metallicRoughness->pixel(0, 0);
    const std::uint8_t* mr1 = baked.metallicRoughness->pixel(1, 0);
    EXPECT_EQ(mr0[1], 0);    // roughness 1 - 1
    EXPECT_EQ(mr0[2], 0);    // dielectric
    EXPECT_NEAR(mr1[1], 127, 1);  // roughness 1 - 128/255
    EXPECT_EQ(mr1[2], 255);  // metal

    const double specular0 = srgbToLinear(56 / 255.0);
    const double base0 = 0.5 * (1 - specular0) / 0.96;
    const std::uint8_t* c0 = baked.baseColor->pixel(0, 0);
    const std::uint8_t* c1 = baked.baseColor->pixel(1, 0);
    EXPECT_NEAR(c0[0], std::lround(linearToSrgb(base0) * 255), 1);
    EXPECT_EQ(c1[0], 255);
    EXPECT_EQ(c0[3], 204);  // the diffuse alpha factor 0.8
    EXPECT_EQ(c1[3], 204);
}

TEST(SpecularGlossiness, BakeReadsTheDiffuseImageAtTheSameRelativePlace) {
    // A 2 x 2 diffuse image (left black, right white) under a 4 x 4 dielectric specular.
    RasterImage diffuse(2, 2);
    for (std::uint32_t y = 0; y < 2; ++y) {
        std::uint8_t* right = diffuse.pixel(1, y);
        right[0] = right[1] = right[2] = 255;
        diffuse.pixel(0, y)[3] = right[3] = 255;
    }
    RasterImage specular(4, 4);
    for (std::size_t i = 0; i < specular.pixels.size(); i += 4) {
        specular.pixels[i] = specular.pixels[i + 1] = specular.pixels[i + 2] = 0;
        specular.pixels[i + 3] = 255;
    }
    const BakedMetallicRoughness baked = bakeSpecularGlossiness(&diffuse, &specular, {1, 1, 1, 1}, {1, 1, 1}, 1.0);
    ASSERT_TRUE(baked.baseColor);
    ASSERT_EQ(baked.baseColor->width, 4u);
    EXPECT_EQ(baked.baseColor->pixel(1, 2)[0], 0);
    EXPECT_EQ(baked.baseColor->pixel(2, 2)[0], 255);
    EXPECT_EQ(baked.metallicRoughness->pixel(3, 3)[2], 0);
    // Nothing to bake gives nothing.
    EXPECT_FALSE(bakeSpecularGlossiness(nullptr, nullptr, {1, 1, 1, 1}, {1, 1, 1}, 1.0).baseColor);
}

}  // namespace
}  // namespace orvalis::gltf
