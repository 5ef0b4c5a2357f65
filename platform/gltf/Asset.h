#pragma once
// The glTF object model: plain data, one movable Asset whose objects refer to each other by
// index into the asset's lists. The loader fills it; the scene converter reads it.
// Every index that the loader hands out has been checked against its list, and every
// accessor and buffer view against the bytes that exist (see AssetLoader.h), so readers
// may index without checking again. Not thread-safe for writes; concurrent reads are fine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gltf/BufferData.h"
#include "platform/gltf/DecodeBudget.h"

namespace orvalis::gltf {

// An optional reference to an object of another list of the asset.
using Ref = std::optional<std::size_t>;

// ---- Buffers ------------------------------------------------------------------------------

struct Buffer {
    std::string name;
    bool isNameGenerated = false;  // the document gave no name; `name` is the loader's
    std::optional<std::string> uri;  // as written; none for embedded/fallback buffers
    std::size_t byteLength = 0;      // as declared; `data` holds at least this many bytes
    // The bytes, or none for an EXT_meshopt_compression fallback buffer that has no uri
    // (its views are decoded into buffers of their own).
    std::shared_ptr<const BufferData> data;
    bool isMeshoptFallback = false;  // EXT_meshopt_compression "fallback": true
};

enum class MeshoptMode { Attributes, Triangles, Indices };
enum class MeshoptFilter { None, Octahedral, Quaternion, Exponential };

// EXT_meshopt_compression on a buffer view, as written in the document.
struct MeshoptCompression {
    std::size_t buffer = 0;
    std::size_t byteOffset = 0;
    std::size_t byteLength = 0;
    std::size_t byteStride = 0;
    std::size_t count = 0;
    MeshoptMode mode = MeshoptMode::Attributes;
    MeshoptFilter filter = MeshoptFilter::None;
};

struct BufferView {
    std::string name;
    bool isNameGenerated = false;
    // After loading, `buffer` names the buffer that holds this view's bytes. For a
    // meshopt-compressed view that is a buffer the loader appended with the decoded bytes.
    std::size_t buffer = 0;
    std::size_t byteOffset = 0;
    std::size_t byteLength = 0;
    std::optional<std::size_t> byteStride;  // 4..252, a multiple of 4
    std::optional<std::uint32_t> target;    // 34962 ARRAY_BUFFER, 34963 ELEMENT_ARRAY_BUFFER
    std::optional<MeshoptCompression> meshopt;  // as written; already decoded
};

// ---- Accessors ----------------------------------------------------------------------------

enum class ComponentType : std::uint32_t {
    Byte = 5120,
    UnsignedByte = 5121,
    Short = 5122,
    UnsignedShort = 5123,
    UnsignedInt = 5125,
    Float = 5126,
};
std::size_t componentSize(ComponentType type);

enum class AccessorType { Scalar, Vec2, Vec3, Vec4, Mat2, Mat3, Mat4 };
std::size_t componentCount(AccessorType type);
// "SCALAR", "VEC3", ...
const char* accessorTypeName(AccessorType type);

struct SparseIndices {
    std::size_t bufferView = 0;
    std::size_t byteOffset = 0;
    ComponentType componentType = ComponentType::UnsignedInt;  // UNSIGNED_BYTE/SHORT/INT
};

struct SparseValues {
    std::size_t bufferView = 0;
    std::size_t byteOffset = 0;
};

struct Sparse {
    std::size_t count = 0;
    SparseIndices indices;
    SparseValues values;
};

struct Accessor {
    std::string name;
    bool isNameGenerated = false;
    Ref bufferView;  // none: zeros (then sparse values, if any)
    std::size_t byteOffset = 0;
    ComponentType componentType = ComponentType::Float;
    bool normalized = false;
    std::size_t count = 0;
    AccessorType type = AccessorType::Scalar;
    std::vector<double> min;
    std::vector<double> max;
    std::optional<Sparse> sparse;
};

// ---- Meshes -------------------------------------------------------------------------------

enum class PrimitiveMode : std::uint32_t {
    Points = 0,
    Lines = 1,
    LineLoop = 2,
    LineStrip = 3,
    Triangles = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

// One named vertex attribute ("POSITION", "TEXCOORD_0", ...) and its accessor.
struct Attribute {
    std::string name;
    std::size_t accessor = 0;
};

// KHR_draco_mesh_compression on a primitive, as written: the compressed buffer view and
// the Draco unique id of each attribute, in document order.
struct DracoCompression {
    std::size_t bufferView = 0;
    std::vector<std::pair<std::string, std::int64_t>> attributes;
};

// KHR_materials_variants: this material for these variants (indices into Asset::variants).
struct VariantMapping {
    std::size_t material = 0;
    std::vector<std::size_t> variants;
};

struct Primitive {
    std::vector<Attribute> attributes;  // document order
    Ref indices;
    Ref material;
    PrimitiveMode mode = PrimitiveMode::Triangles;
    std::vector<std::vector<Attribute>> targets;  // morph targets
    // When present, `attributes` and `indices` already name what the decoder returned
    // (accessors the loader appended); the document's own accessors stay for the rest.
    std::optional<DracoCompression> draco;
    std::vector<VariantMapping> variantMappings;
};

struct Mesh {
    std::string name;
    bool isNameGenerated = false;
    std::vector<Primitive> primitives;
    std::vector<float> weights;  // default morph weights
};

// ---- Materials ----------------------------------------------------------------------------

// KHR_texture_transform on a texture reference.
struct TextureTransform {
    std::array<float, 2> offset{0.f, 0.f};
    float rotation = 0.f;  // radians, counter-clockwise
    std::array<float, 2> scale{1.f, 1.f};
    std::optional<std::size_t> texCoord;  // overrides TextureInfo::texCoord
};

struct TextureInfo {
    std::size_t texture = 0;
    std::size_t texCoord = 0;
    // normalTexture "scale" or occlusionTexture "strength"; 1 otherwise.
    float scale = 1.f;
    std::optional<TextureTransform> transform;
};

enum class AlphaMode { Opaque, Mask, Blend };

struct PbrMetallicRoughness {
    std::array<float, 4> baseColorFactor{1.f, 1.f, 1.f, 1.f};
    std::optional<TextureInfo> baseColorTexture;
    float metallicFactor = 1.f;
    float roughnessFactor = 1.f;
    std::optional<TextureInfo> metallicRoughnessTexture;
};

struct PbrSpecularGlossiness {  // KHR_materials_pbrSpecularGlossiness
    std::array<float, 4> diffuseFactor{1.f, 1.f, 1.f, 1.f};
    std::optional<TextureInfo> diffuseTexture;
    std::array<float, 3> specularFactor{1.f, 1.f, 1.f};
    float glossinessFactor = 1.f;
    std::optional<TextureInfo> specularGlossinessTexture;
};

struct Clearcoat {  // KHR_materials_clearcoat
    float clearcoatFactor = 0.f;
    std::optional<TextureInfo> clearcoatTexture;
    float clearcoatRoughnessFactor = 0.f;
    std::optional<TextureInfo> clearcoatRoughnessTexture;
    std::optional<TextureInfo> clearcoatNormalTexture;  // scale in TextureInfo::scale
};

struct Sheen {  // KHR_materials_sheen
    std::array<float, 3> sheenColorFactor{0.f, 0.f, 0.f};
    std::optional<TextureInfo> sheenColorTexture;
    float sheenRoughnessFactor = 0.f;
    std::optional<TextureInfo> sheenRoughnessTexture;
};

struct Specular {  // KHR_materials_specular
    float specularFactor = 1.f;
    std::optional<TextureInfo> specularTexture;
    std::array<float, 3> specularColorFactor{1.f, 1.f, 1.f};
    std::optional<TextureInfo> specularColorTexture;
};

struct Transmission {  // KHR_materials_transmission
    float transmissionFactor = 0.f;
    std::optional<TextureInfo> transmissionTexture;
};

struct Volume {  // KHR_materials_volume
    float thicknessFactor = 0.f;
    std::optional<TextureInfo> thicknessTexture;
    std::optional<float> attenuationDistance;  // none: infinite
    std::array<float, 3> attenuationColor{1.f, 1.f, 1.f};
};

struct Iridescence {  // KHR_materials_iridescence
    float iridescenceFactor = 0.f;
    std::optional<TextureInfo> iridescenceTexture;
    float iridescenceIor = 1.3f;
    float iridescenceThicknessMinimum = 100.f;
    float iridescenceThicknessMaximum = 400.f;
    std::optional<TextureInfo> iridescenceThicknessTexture;
};

struct Anisotropy {  // KHR_materials_anisotropy
    float anisotropyStrength = 0.f;
    float anisotropyRotation = 0.f;
    std::optional<TextureInfo> anisotropyTexture;
};

struct DiffuseTransmission {  // KHR_materials_diffuse_transmission
    float diffuseTransmissionFactor = 0.f;
    std::optional<TextureInfo> diffuseTransmissionTexture;
    std::array<float, 3> diffuseTransmissionColorFactor{1.f, 1.f, 1.f};
    std::optional<TextureInfo> diffuseTransmissionColorTexture;
};

struct Material {
    std::string name;
    bool isNameGenerated = false;
    PbrMetallicRoughness pbrMetallicRoughness;
    std::optional<TextureInfo> normalTexture;     // scale in TextureInfo::scale
    std::optional<TextureInfo> occlusionTexture;  // strength in TextureInfo::scale
    std::optional<TextureInfo> emissiveTexture;
    std::array<float, 3> emissiveFactor{0.f, 0.f, 0.f};
    AlphaMode alphaMode = AlphaMode::Opaque;
    float alphaCutoff = 0.5f;
    bool doubleSided = false;

    // Extensions; absent when the document does not use them on this material.
    std::optional<PbrSpecularGlossiness> pbrSpecularGlossiness;
    bool unlit = false;                      // KHR_materials_unlit
    std::optional<float> emissiveStrength;   // KHR_materials_emissive_strength
    std::optional<Clearcoat> clearcoat;
    std::optional<Sheen> sheen;
    std::optional<Specular> specular;
    std::optional<float> ior;                // KHR_materials_ior (default 1.5 when absent)
    std::optional<Transmission> transmission;
    std::optional<Volume> volume;
    std::optional<Iridescence> iridescence;
    std::optional<Anisotropy> anisotropy;
    std::optional<float> dispersion;         // KHR_materials_dispersion
    std::optional<DiffuseTransmission> diffuseTransmission;
};

// ---- Textures, images, samplers -----------------------------------------------------------

struct Texture {
    std::string name;
    bool isNameGenerated = false;
    Ref sampler;
    Ref source;        // the core image (PNG or JPEG), may be none
    Ref webpSource;    // EXT_texture_webp
    Ref basisuSource;  // KHR_texture_basisu (KTX2)
};

struct Image {
    std::string name;
    bool isNameGenerated = false;
    std::optional<std::string> uri;  // as written
    Ref bufferView;
    // The document's "mimeType", else the media type of a data: URI, else guessed from the
    // first bytes ("image/png", "image/jpeg", "image/webp", "image/ktx2"); empty when unknown.
    std::string mimeType;
    // The bytes of a uri image (external file or decoded data: URI); none for buffer-view
    // images (read them through the view, or with imageBytes of AccessorReader.h).
    std::shared_ptr<const BufferData> data;
};

struct Sampler {
    std::string name;
    bool isNameGenerated = false;
    std::optional<std::uint32_t> magFilter;  // 9728 NEAREST, 9729 LINEAR
    std::optional<std::uint32_t> minFilter;  // 9728..9987
    std::uint32_t wrapS = 10497;             // 33071 CLAMP, 33648 MIRRORED, 10497 REPEAT
    std::uint32_t wrapT = 10497;
};

// ---- Cameras, lights ----------------------------------------------------------------------

struct Perspective {
    std::optional<float> aspectRatio;
    float yfov = 0.f;  // radians
    std::optional<float> zfar;  // none: infinite
    float znear = 0.f;
};

struct Orthographic {
    float xmag = 0.f;
    float ymag = 0.f;
    float zfar = 0.f;
    float znear = 0.f;
};

struct Camera {
    std::string name;
    bool isNameGenerated = false;
    std::optional<Perspective> perspective;    // exactly one of the two is present
    std::optional<Orthographic> orthographic;
};

enum class LightType { Directional, Point, Spot };

struct Light {  // KHR_lights_punctual
    std::string name;
    bool isNameGenerated = false;
    LightType type = LightType::Point;
    std::array<float, 3> color{1.f, 1.f, 1.f};
    float intensity = 1.f;
    std::optional<float> range;  // none: infinite
    float innerConeAngle = 0.f;
    float outerConeAngle = 0.7853981633974483f;  // pi / 4
};

// ---- Skins, nodes, scenes -----------------------------------------------------------------

struct Skin {
    std::string name;
    bool isNameGenerated = false;
    Ref inverseBindMatrices;
    Ref skeleton;
    std::vector<std::size_t> joints;
};

struct Node {
    std::string name;
    bool isNameGenerated = false;
    std::vector<std::size_t> children;
    Ref camera;
    Ref mesh;
    Ref skin;
    Ref light;  // KHR_lights_punctual
    // Column-major 4x4 when the document gives "matrix"; otherwise the TRS below apply.
    std::optional<std::array<double, 16>> matrix;
    std::array<double, 3> translation{0., 0., 0.};
    std::array<double, 4> rotation{0., 0., 0., 1.};  // quaternion x, y, z, w
    std::array<double, 3> scale{1., 1., 1.};
    std::vector<float> weights;
    // EXT_mesh_gpu_instancing: "TRANSLATION", "ROTATION", "SCALE", ... to accessors.
    std::vector<Attribute> instancing;
};

struct Scene {
    std::string name;
    bool isNameGenerated = false;
    std::vector<std::size_t> nodes;
};

// ---- Animations ---------------------------------------------------------------------------

enum class Interpolation { Linear, Step, CubicSpline };
enum class AnimationPath { Translation, Rotation, Scale, Weights };

struct AnimationSampler {
    std::size_t input = 0;   // accessor of key times (seconds)
    std::size_t output = 0;  // accessor of values
    Interpolation interpolation = Interpolation::Linear;
};

struct AnimationChannel {
    std::size_t sampler = 0;  // index into Animation::samplers
    Ref node;                 // none: the channel targets nothing and is ignored
    AnimationPath path = AnimationPath::Translation;
};

struct Animation {
    std::string name;
    bool isNameGenerated = false;
    std::vector<AnimationChannel> channels;
    std::vector<AnimationSampler> samplers;
};

// ---- The asset ----------------------------------------------------------------------------

struct AssetInfo {
    std::string version;  // "2.0"
    std::string minVersion;
    std::string generator;
    std::string copyright;
};

struct Asset {
    AssetInfo info;
    std::vector<std::string> extensionsUsed;
    std::vector<std::string> extensionsRequired;

    std::vector<Buffer> buffers;
    std::vector<BufferView> bufferViews;
    std::vector<Accessor> accessors;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<Texture> textures;
    std::vector<Image> images;
    std::vector<Sampler> samplers;
    std::vector<Camera> cameras;
    std::vector<Light> lights;
    std::vector<Skin> skins;
    std::vector<Node> nodes;
    std::vector<Scene> scenes;
    Ref defaultScene;  // the document's "scene"
    std::vector<Animation> animations;
    std::vector<std::string> variants;  // KHR_materials_variants names

    // What the load that made the asset may still decode; the scene converter charges it too.
    DecodeLimits limits;

    Asset() = default;
    Asset(Asset&&) noexcept = default;
    Asset& operator=(Asset&&) noexcept = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;
};

}  // namespace orvalis::gltf
