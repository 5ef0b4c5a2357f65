/*
 * Bakes KHR_materials_pbrSpecularGlossiness values or textures into metallic-roughness ones.
 * metallicRoughnessFromSpecularGlossiness converts one set of linear colours and glossiness;
 * bakeSpecularGlossiness runs it on each pixel of the specular-glossiness image, else the diffuse
 * image, writing a base-colour and a metallic-roughness image of that size. The sRGB tables are
 * built once, on first use, and then shared read-only by the baking threads.
 */
#include "platform/gltf/internal/SpecularGlossiness.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace orvalis::gltf {
namespace {

// The specular reflectance assumed for non-metals: a specular brightness below it gives metallic 0
// without solving.
constexpr double kDielectricSpecular = 0.04;
// Keeps the divisors in the base-colour formulas above zero when metallic is exactly 0 or 1.
constexpr double kEpsilon = 1e-6;

// NaN and infinities become 0 instead of spreading through the conversion.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

double perceivedBrightness(const std::array<double, 3>& c) {
    return std::sqrt(0.299 * c[0] * c[0] + 0.587 * c[1] * c[1] + 0.114 * c[2] * c[2]);
}

// Solves a·m² + b·m + c = 0 for the metallic value m and takes the larger root; the discriminant
// is floored at zero so that rounding never yields NaN.
double solveMetallic(double diffuse, double specular, double oneMinusSpecularStrength) {
    if (specular < kDielectricSpecular) return 0;
    const double a = kDielectricSpecular;
    const double b = diffuse * oneMinusSpecularStrength / (1 - kDielectricSpecular) + specular - 2 * kDielectricSpecular;
    const double c = kDielectricSpecular - specular;
    const double discriminant = std::max(b * b - 4 * a * c, 0.0);
    return clamp01((-b + std::sqrt(discriminant)) / (2 * a));
}

// Lookup tables for the bake: 8-bit sRGB to linear, and linear (in 4096 steps) to 8-bit sRGB.
struct SrgbTables {
    std::array<double, 256> toLinear{};
    std::array<std::uint8_t, 4097> toSrgb{};
    SrgbTables() {
        for (int i = 0; i < 256; ++i) toLinear[i] = srgbToLinear(i / 255.0);
        for (int i = 0; i <= 4096; ++i)
            toSrgb[i] = static_cast<std::uint8_t>(std::lround(linearToSrgb(i / 4096.0) * 255.0));
    }
    // Rounds to the nearest of 4097 steps. For example, linear 0.5 gives index 2048, and 1.0 gives
    // 4096.5, truncated to 4096, the last entry.
    std::uint8_t encode(double linear) const { return toSrgb[static_cast<std::size_t>(clamp01(linear) * 4096.0 + 0.5)]; }
};

const SrgbTables& srgbTables() {
    static const SrgbTables tables;
    return tables;
}

// Rounds to the nearest byte: 0.5 gives 128.
std::uint8_t unorm8(double v) { return static_cast<std::uint8_t>(clamp01(v) * 255.0 + 0.5); }

}  // namespace

double srgbToLinear(double v) {
    v = clamp01(v);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v) {
    v = clamp01(v);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

MetallicRoughnessValues metallicRoughnessFromSpecularGlossiness(const std::array<double, 3>& diffuseIn,
                                                                const std::array<double, 3>& specularIn,
                                                                double glossiness) {
    const std::array<double, 3> diffuse{clamp01(diffuseIn[0]), clamp01(diffuseIn[1]), clamp01(diffuseIn[2])};
    const std::array<double, 3> specular{clamp01(specularIn[0]), clamp01(specularIn[1]), clamp01(specularIn[2])};
    // One minus the strongest specular channel: the share of light left for the diffuse term.
    const double oneMinusSpecularStrength = 1 - std::max({specular[0], specular[1], specular[2]});
    const double metallic =
        solveMetallic(perceivedBrightness(diffuse), perceivedBrightness(specular), oneMinusSpecularStrength);

    MetallicRoughnessValues out;
    out.metallic = metallic;
    out.roughness = 1 - clamp01(glossiness);
    // Squaring the metallic value keeps the base colour close to the diffuse estimate until
    // metallic is high.
    const double blend = metallic * metallic;
    for (int i = 0; i < 3; ++i) {
        const double fromDiffuse =
            diffuse[i] * oneMinusSpecularStrength / (1 - kDielectricSpecular) / std::max(1 - metallic, kEpsilon);
        const double fromSpecular =
            (specular[i] - kDielectricSpecular * (1 - metallic)) / std::max(metallic, kEpsilon);
        out.baseColor[i] = clamp01(fromDiffuse + (fromSpecular - fromDiffuse) * blend);
    }
    return out;
}

BakedMetallicRoughness bakeSpecularGlossiness(const RasterImage* diffuse, const RasterImage* specularGlossiness,
                                              const std::array<double, 4>& diffuseFactor,
                                              const std::array<double, 3>& specularFactor, double glossinessFactor) {
    // Empty images count as absent, so that the other image or the factors alone decide the
    // result.
    if (diffuse && diffuse->empty()) diffuse = nullptr;
    if (specularGlossiness && specularGlossiness->empty()) specularGlossiness = nullptr;
    // The outputs take the specular-glossiness image's size, and the diffuse image is resampled to
    // it.
    const RasterImage* shape = specularGlossiness ? specularGlossiness : diffuse;
    // With neither image there is nothing to bake, and an empty result is returned.
    if (!shape) return {};
    const SrgbTables& srgb = srgbTables();
    const std::uint32_t width = shape->width, height = shape->height;

    auto baseColor = std::make_shared<RasterImage>(width, height);
    auto metallicRoughness = std::make_shared<RasterImage>(width, height);

    auto bakeRow = [&](std::uint32_t y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::array<double, 3> d{diffuseFactor[0], diffuseFactor[1], diffuseFactor[2]};
            double alpha = diffuseFactor[3];
            if (diffuse) {
                // Nearest texel at the same relative position.
                const auto dx = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * diffuse->width / width);
                const auto dy = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * diffuse->height / height);
                const std::uint8_t* p = diffuse->pixel(dx, dy);
                for (int i = 0; i < 3; ++i) d[i] *= srgb.toLinear[p[i]];
                // Alpha is not sRGB-encoded, so it is scaled linearly and written with unorm8.
                alpha *= p[3] / 255.0;
            }
            std::array<double, 3> s{specularFactor[0], specularFactor[1], specularFactor[2]};
            double g = glossinessFactor;
            if (specularGlossiness) {
                const std::uint8_t* p = specularGlossiness->pixel(x, y);
                for (int i = 0; i < 3; ++i) s[i] *= srgb.toLinear[p[i]];
                // Glossiness is read from the alpha channel of the specular-glossiness texel.
                g *= p[3] / 255.0;
            }
            const MetallicRoughnessValues v = metallicRoughnessFromSpecularGlossiness(d, s, g);
            std::uint8_t* out = baseColor->pixel(x, y);
            for (int i = 0; i < 3; ++i) out[i] = srgb.encode(v.baseColor[i]);
            out[3] = unorm8(alpha);
            std::uint8_t* mr = metallicRoughness->pixel(x, y);
            // Roughness goes in green and metallic in blue; red and alpha are set to 255.
            mr[0] = 255;
            mr[1] = unorm8(v.roughness);
            mr[2] = unorm8(v.metallic);
            mr[3] = 255;
        }
    };
    // Rows are independent: large images are shared out over threads, the caller working too.
    std::atomic<std::uint32_t> nextRow{0};
    auto work = [&] {
        for (std::uint32_t y = nextRow++; y < height; y = nextRow++) bakeRow(y);
    };
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // Images under 65536 pixels are baked on the calling thread alone. For example, 512×512 on 4
    // cores gives min(4, 512) − 1 = 3 helpers.
    const std::size_t helpers =
        pixels < (1u << 16) ? 0 : std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), height) - 1;
    std::vector<std::thread> threads;
    try {
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than hoped: the ones running finish the rows.
    }
    // The calling thread takes rows from the same counter, so every row gets baked even when no
    // helper thread started.
    work();
    for (std::thread& thread : threads) thread.join();
    return {std::move(baseColor), std::move(metallicRoughness)};
}

}  // namespace orvalis::gltf
