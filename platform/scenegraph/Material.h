#pragma once
// A physically based (metallic-roughness) surface description, as glTF defines it, with
// its texture slots. Plain data; used on one thread at a time (the thread that owns its
// scene). The images are shared and never changed once set, so several materials and
// renderers may read one image at once; the one exception is the window's renderer, which
// takes an image's pixels off the CPU once they are on the GPU and puts them back before its
// textures go (render/TextureCache), so a scene shown in a window is drawn by that window only.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/RasterImage.h"
#include "platform/scenegraph/Vector.h"

namespace orvalis::scenegraph {

enum class WrapMode { Repeat, ClampToEdge, MirroredRepeat };

// Unspecified leaves the choice to the renderer (glTF's "no filter given").
enum class FilterMode {
    Unspecified,
    Nearest,
    Linear,
    NearestMipmapNearest,
    LinearMipmapNearest,
    NearestMipmapLinear,
    LinearMipmapLinear,
};

struct Sampler {
    WrapMode wrapS = WrapMode::Repeat;
    WrapMode wrapT = WrapMode::Repeat;
    FilterMode minFilter = FilterMode::Unspecified;
    FilterMode magFilter = FilterMode::Unspecified;
    friend bool operator==(const Sampler&, const Sampler&) = default;
};

// KHR_texture_transform: uv' = translate(offset) * rotate(rotation) * scale(scale) * uv,
// where the rotation maps (u, v) to (cos r u + sin r v, -sin r u + cos r v): counter-clockwise
// in UV space, whose v axis points down the image.
struct TextureTransform {
    Vec2 offset{0, 0};
    double rotation = 0;  // radians, counter-clockwise in UV space
    Vec2 scale{1, 1};

    bool isIdentity() const { return offset == Vec2{0, 0} && rotation == 0 && scale == Vec2{1, 1}; }
    // The 3x3 matrix for column vectors (u, v, 1), column-major.
    std::array<float, 9> matrix() const;
    friend bool operator==(const TextureTransform&, const TextureTransform&) = default;
};

struct TextureSlot {
    // None when the slot is empty or its image could not be decoded.
    std::shared_ptr<const RasterImage> image;
    // Colour data stored sRGB-encoded (base colour, emissive): decode to linear before use.
    bool sRGB = false;
    Sampler sampler;
    // Which TEXCOORD_n set the slot reads (after KHR_texture_transform's texCoord override).
    int texCoord = 0;
    TextureTransform transform;

    bool isPresent() const { return image != nullptr && !image->empty(); }
};

enum class AlphaMode { Opaque, Mask, Blend };

// A parameter of a material extension that the converter carries for the renderer.
using MaterialParameter = std::variant<bool, double, std::vector<double>, std::string, TextureSlot>;

class Material {
public:
    std::string name;

    // Linear RGBA; multiplied by the base colour texture and by COLOR_0 when present.
    Vec4 baseColorFactor{1, 1, 1, 1};
    TextureSlot baseColorTexture;

    double metallicFactor = 1;
    double roughnessFactor = 1;
    TextureSlot metallicRoughnessTexture;  // roughness in G, metalness in B

    TextureSlot normalTexture;
    double normalScale = 1;

    TextureSlot occlusionTexture;  // R channel
    double occlusionStrength = 1;

    TextureSlot emissiveTexture;
    Vec3 emissiveFactor{0, 0, 0};
    double emissiveStrength = 1;  // KHR_emissive_strength

    AlphaMode alphaMode = AlphaMode::Opaque;
    double alphaCutoff = 0.5;  // used by AlphaMode::Mask
    bool doubleSided = false;
    // KHR_materials_unlit: the base colour is shown as it is, lights are ignored.
    bool unlit = false;
    // Whether an element's COLOR_0 multiplies the base colour.
    bool vertexColors = true;

    // Other material extensions, by extension name ("KHR_materials_clearcoat"), then by the
    // parameter's glTF name ("clearcoatFactor", "clearcoatTexture").
    std::map<std::string, std::map<std::string, MaterialParameter>> extensionParameters;
};

}  // namespace orvalis::scenegraph
