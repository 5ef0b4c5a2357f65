/*
 * Turns the asset's glTF materials into scene-graph materials, building each one on first request
 * and caching it by index, with one shared default for indices past the end. Each texture
 * reference becomes a TextureSlot whose image comes from the image decoder and whose wrap and
 * filter modes come from the referenced sampler. A specular-glossiness material is rewritten as
 * metallic-roughness, baking its textures into new images when it has any. Extension data goes
 * into per-extension parameter maps, and core slots whose image is missing are reset so that only
 * their factors remain.
 */
#include "platform/gltf/internal/MaterialConverter.h"

#include <string>
#include <utility>

#include "platform/gltf/internal/SpecularGlossiness.h"

namespace orvalis::gltf {

namespace sg = orvalis::scenegraph;

namespace {

// Only the two listed codes map to clamp or mirror; every other value, a zero or an unknown code
// alike, gives Repeat.
sg::WrapMode wrapMode(std::uint32_t wrap) {
    switch (wrap) {
    case 33071: return sg::WrapMode::ClampToEdge;
    case 33648: return sg::WrapMode::MirroredRepeat;
    default: return sg::WrapMode::Repeat;
    }
}

// An absent filter and any code outside the six listed both give Unspecified, so the two cases end
// up the same for the renderer.
sg::FilterMode filterMode(const std::optional<std::uint32_t>& filter) {
    if (!filter) return sg::FilterMode::Unspecified;
    switch (*filter) {
    case 9728: return sg::FilterMode::Nearest;
    case 9729: return sg::FilterMode::Linear;
    case 9984: return sg::FilterMode::NearestMipmapNearest;
    case 9985: return sg::FilterMode::LinearMipmapNearest;
    case 9986: return sg::FilterMode::NearestMipmapLinear;
    case 9987: return sg::FilterMode::LinearMipmapLinear;
    default: return sg::FilterMode::Unspecified;
    }
}

// Opaque breaks out to the shared return, which also catches a value outside the enumerators if
// one were cast into AlphaMode.
sg::AlphaMode alphaMode(AlphaMode mode) {
    switch (mode) {
    case AlphaMode::Mask: return sg::AlphaMode::Mask;
    case AlphaMode::Blend: return sg::AlphaMode::Blend;
    case AlphaMode::Opaque: break;
    }
    return sg::AlphaMode::Opaque;
}

// Widens a float triple to the vector of doubles that the extension parameter maps store for
// colours.
std::vector<double> vec(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }

// The texture coordinate set and transform a reference reads, for comparing two of them.
bool sameCoordinates(const TextureInfo& a, const TextureInfo& b) {
    // The transform's texCoord, when set, overrides the reference's own set; slot() applies the
    // same rule, so the comparison matches what the slots will read.
    auto set = [](const TextureInfo& t) { return t.transform && t.transform->texCoord ? *t.transform->texCoord : t.texCoord; };
    if (set(a) != set(b)) return false;
    // A missing transform is compared as a default-constructed TextureTransform, so it equals an
    // explicit one holding the same default offset, rotation and scale.
    const TextureTransform identity;
    const TextureTransform& ta = a.transform ? *a.transform : identity;
    const TextureTransform& tb = b.transform ? *b.transform : identity;
    return ta.offset == tb.offset && ta.rotation == tb.rotation && ta.scale == tb.scale;
}

}  // namespace

// materials_ starts with one empty entry per asset material; material() fills each entry the first
// time it is asked for.
MaterialConverter::MaterialConverter(const Asset& asset, const TextureImageDecoder& images)
    : asset_(asset), images_(images), materials_(asset.materials.size()) {}

// An index past the end, for example 5 in an asset with three materials, gets the shared default.
// Every later call for the same index returns the same shared_ptr, so all primitives that use a
// material share one converted object.
std::shared_ptr<sg::Material> MaterialConverter::material(std::size_t index) {
    if (index >= materials_.size()) return defaultMaterial();
    if (!materials_[index]) materials_[index] = convert(asset_.materials[index]);
    return materials_[index];
}

// Built lazily from a value-initialised Material, so its factors and alpha settings are the
// parser's defaults.
std::shared_ptr<sg::Material> MaterialConverter::defaultMaterial() {
    if (!default_) default_ = convert(Material{});
    return default_;
}

// Visits references in a fixed order, core slots first and then each present extension. A texture
// referenced from two slots is visited twice, so visitors that count or decode must handle
// duplicates themselves.
void MaterialConverter::forEachTexture(const Material& m, const std::function<void(const TextureInfo&)>& visit) {
    auto take = [&](const std::optional<TextureInfo>& info) {
        if (info) visit(*info);
    };
    take(m.pbrMetallicRoughness.baseColorTexture);
    take(m.pbrMetallicRoughness.metallicRoughnessTexture);
    take(m.normalTexture);
    take(m.occlusionTexture);
    take(m.emissiveTexture);
    if (m.pbrSpecularGlossiness) {
        take(m.pbrSpecularGlossiness->diffuseTexture);
        take(m.pbrSpecularGlossiness->specularGlossinessTexture);
    }
    if (m.clearcoat) {
        take(m.clearcoat->clearcoatTexture);
        take(m.clearcoat->clearcoatRoughnessTexture);
        take(m.clearcoat->clearcoatNormalTexture);
    }
    if (m.sheen) {
        take(m.sheen->sheenColorTexture);
        take(m.sheen->sheenRoughnessTexture);
    }
    if (m.specular) {
        take(m.specular->specularTexture);
        take(m.specular->specularColorTexture);
    }
    if (m.transmission) take(m.transmission->transmissionTexture);
    if (m.volume) take(m.volume->thicknessTexture);
    if (m.iridescence) {
        take(m.iridescence->iridescenceTexture);
        take(m.iridescence->iridescenceThicknessTexture);
    }
    if (m.anisotropy) take(m.anisotropy->anisotropyTexture);
    if (m.diffuseTransmission) {
        take(m.diffuseTransmission->diffuseTransmissionTexture);
        take(m.diffuseTransmission->diffuseTransmissionColorTexture);
    }
}

// The image is looked up even when the texture index is out of range. The sampler is applied only
// when both the texture index and its sampler index are valid; otherwise the slot keeps
// TextureSlot's default sampler.
sg::TextureSlot MaterialConverter::slot(const TextureInfo& info, bool sRGB) const {
    sg::TextureSlot out;
    out.image = images_.image(info.texture);
    out.sRGB = sRGB;
    if (info.texture < asset_.textures.size()) {
        const Ref& sampler = asset_.textures[info.texture].sampler;
        if (sampler && *sampler < asset_.samplers.size()) {
            const Sampler& s = asset_.samplers[*sampler];
            out.sampler.wrapS = wrapMode(s.wrapS);
            out.sampler.wrapT = wrapMode(s.wrapT);
            out.sampler.minFilter = filterMode(s.minFilter);
            out.sampler.magFilter = filterMode(s.magFilter);
        }
    }
    out.texCoord = static_cast<int>(info.texCoord);
    if (info.transform) {
        const TextureTransform& t = *info.transform;
        // Same override rule as sameCoordinates: a transform's texCoord wins over the reference's.
        if (t.texCoord) out.texCoord = static_cast<int>(*t.texCoord);
        out.transform.offset = {t.offset[0], t.offset[1]};
        out.transform.rotation = t.rotation;
        out.transform.scale = {t.scale[0], t.scale[1]};
    }
    return out;
}

// The order matters. Core fields are set first, then specular-glossiness overwrites the base
// colour and metallic-roughness values, then extensions are added, and only at the end are
// image-less core slots cleared.
std::shared_ptr<sg::Material> MaterialConverter::convert(const Material& m) const {
    auto out = std::make_shared<sg::Material>();
    out->name = m.name;

    const PbrMetallicRoughness& pbr = m.pbrMetallicRoughness;
    out->baseColorFactor = {pbr.baseColorFactor[0], pbr.baseColorFactor[1], pbr.baseColorFactor[2], pbr.baseColorFactor[3]};
    // Colour textures (base colour, emissive) are marked sRGB; data textures such as
    // metallic-roughness, normal and occlusion are linear.
    if (pbr.baseColorTexture) out->baseColorTexture = slot(*pbr.baseColorTexture, true);
    out->metallicFactor = pbr.metallicFactor;
    out->roughnessFactor = pbr.roughnessFactor;
    if (pbr.metallicRoughnessTexture) out->metallicRoughnessTexture = slot(*pbr.metallicRoughnessTexture, false);

    if (m.normalTexture) {
        out->normalTexture = slot(*m.normalTexture, false);
        out->normalScale = m.normalTexture->scale;
    }
    if (m.occlusionTexture) {
        out->occlusionTexture = slot(*m.occlusionTexture, false);
        out->occlusionStrength = m.occlusionTexture->scale;
    }
    if (m.emissiveTexture) out->emissiveTexture = slot(*m.emissiveTexture, true);
    out->emissiveFactor = {m.emissiveFactor[0], m.emissiveFactor[1], m.emissiveFactor[2]};
    // Without KHR_emissive_strength the multiplier is 1, leaving emissiveFactor unchanged.
    out->emissiveStrength = m.emissiveStrength.value_or(1.f);

    out->alphaMode = alphaMode(m.alphaMode);
    out->alphaCutoff = m.alphaCutoff;
    out->doubleSided = m.doubleSided;
    out->unlit = m.unlit;
    out->vertexColors = true;  // glTF: COLOR_0 always multiplies the base colour

    if (m.pbrSpecularGlossiness) convertSpecularGlossiness(m, *out);
    carryExtensions(m, *out);

    // Slots whose image failed are emptied, so that the renderer sees only the factors.
    for (sg::TextureSlot* s : {&out->baseColorTexture, &out->metallicRoughnessTexture, &out->normalTexture,
                               &out->occlusionTexture, &out->emissiveTexture}) {
        // The whole slot is reset, sampler and transform included, so a failed image leaves a
        // default slot and not a half-filled one.
        if (!s->isPresent()) *s = sg::TextureSlot{};
    }
    return out;
}

// The metallic-roughness values replace the core ones, which a specular-glossiness
// material only carries as a fallback for viewers without the extension.
void MaterialConverter::convertSpecularGlossiness(const Material& m, sg::Material& out) const {
    // With no texture on either side, only the factors are converted and the diffuse alpha is
    // carried over unchanged. With any texture, the factors are set to 1 and the values are baked
    // into the new images.
    const PbrSpecularGlossiness& sgm = *m.pbrSpecularGlossiness;
    const std::array<double, 4> diffuseFactor{sgm.diffuseFactor[0], sgm.diffuseFactor[1], sgm.diffuseFactor[2],
                                              sgm.diffuseFactor[3]};
    const std::array<double, 3> specularFactor{sgm.specularFactor[0], sgm.specularFactor[1], sgm.specularFactor[2]};
    const double glossiness = sgm.glossinessFactor;

    const std::shared_ptr<const RasterImage> diffuse =
        sgm.diffuseTexture ? images_.image(sgm.diffuseTexture->texture) : nullptr;
    const std::shared_ptr<const RasterImage> specular =
        sgm.specularGlossinessTexture ? images_.image(sgm.specularGlossinessTexture->texture) : nullptr;

    // The core fallback textures are dropped first so that neither of them can outlive the
    // conversion, even on the factor-only path.
    out.baseColorTexture = {};
    out.metallicRoughnessTexture = {};
    if (!diffuse && !specular) {
        const MetallicRoughnessValues v = metallicRoughnessFromSpecularGlossiness(
            {diffuseFactor[0], diffuseFactor[1], diffuseFactor[2]}, specularFactor, glossiness);
        out.baseColorFactor = {v.baseColor[0], v.baseColor[1], v.baseColor[2], diffuseFactor[3]};
        out.metallicFactor = v.metallic;
        out.roughnessFactor = v.roughness;
        return;
    }

    // The baked textures hold the factors; both read the coordinates of the image they
    // were baked at.
    out.baseColorFactor = {1, 1, 1, 1};
    out.metallicFactor = 1;
    out.roughnessFactor = 1;
    // This split applies only when both textures exist; one texture alone, or two read at equal
    // coordinates, are baked together below.
    if (diffuse && specular && !sameCoordinates(*sgm.diffuseTexture, *sgm.specularGlossinessTexture)) {
        // Laid out differently: bake each against the other's factor only.
        BakedMetallicRoughness fromDiffuse =
            bakeSpecularGlossiness(diffuse.get(), nullptr, diffuseFactor, specularFactor, glossiness);
        BakedMetallicRoughness fromSpecular =
            bakeSpecularGlossiness(nullptr, specular.get(), diffuseFactor, specularFactor, glossiness);
        // slot() supplies the sampler, coordinate set and transform of the source reference, and
        // then its image is swapped for the baked one.
        out.baseColorTexture = slot(*sgm.diffuseTexture, true);
        out.baseColorTexture.image = std::move(fromDiffuse.baseColor);
        out.metallicRoughnessTexture = slot(*sgm.specularGlossinessTexture, false);
        out.metallicRoughnessTexture.image = std::move(fromSpecular.metallicRoughness);
        return;
    }
    BakedMetallicRoughness baked =
        bakeSpecularGlossiness(diffuse.get(), specular.get(), diffuseFactor, specularFactor, glossiness);
    // For example, a material with only a diffuse texture takes the diffuse reference's layout for
    // both baked slots; when a specular-glossiness texture exists, its layout is used.
    const TextureInfo& layout = specular ? *sgm.specularGlossinessTexture : *sgm.diffuseTexture;
    out.baseColorTexture = slot(layout, true);
    out.baseColorTexture.image = std::move(baked.baseColor);
    out.metallicRoughnessTexture = slot(layout, false);
    out.metallicRoughnessTexture.image = std::move(baked.metallicRoughness);
}

// Each present extension gets a map keyed by the extension's glTF name. Factors are always
// written, but texture keys appear only when their image is available.
void MaterialConverter::carryExtensions(const Material& m, sg::Material& out) const {
    auto& parameters = out.extensionParameters;
    auto texture = [&](std::map<std::string, sg::MaterialParameter>& into, const char* key,
                       const std::optional<TextureInfo>& info, bool sRGB) {
        if (!info) return;
        sg::TextureSlot s = slot(*info, sRGB);
        // A texture whose image failed is left out entirely, so consumers fall back to the factor
        // alone.
        if (!s.isPresent()) return;
        into[key] = std::move(s);
        // Normal-like textures carry their scale beside them.
        if (info->scale != 1.f) into[std::string(key) + "Scale"] = static_cast<double>(info->scale);
    };
    // operator[] inserts an empty map, so the extension's presence is recorded with no parameters.
    if (m.unlit) parameters["KHR_materials_unlit"];
    if (m.emissiveStrength) parameters["KHR_emissive_strength"]["emissiveStrength"] = double(*m.emissiveStrength);
    if (m.clearcoat) {
        auto& p = parameters["KHR_materials_clearcoat"];
        p["clearcoatFactor"] = double(m.clearcoat->clearcoatFactor);
        texture(p, "clearcoatTexture", m.clearcoat->clearcoatTexture, false);
        p["clearcoatRoughnessFactor"] = double(m.clearcoat->clearcoatRoughnessFactor);
        texture(p, "clearcoatRoughnessTexture", m.clearcoat->clearcoatRoughnessTexture, false);
        texture(p, "clearcoatNormalTexture", m.clearcoat->clearcoatNormalTexture, false);
    }
    if (m.sheen) {
        auto& p = parameters["KHR_materials_sheen"];
        p["sheenColorFactor"] = vec(m.sheen->sheenColorFactor);
        // Colour-like extension textures (sheen colour, specular colour, diffuse transmission
        // colour) are sRGB; the rest are linear.
        texture(p, "sheenColorTexture", m.sheen->sheenColorTexture, true);
        p["sheenRoughnessFactor"] = double(m.sheen->sheenRoughnessFactor);
        texture(p, "sheenRoughnessTexture", m.sheen->sheenRoughnessTexture, false);
    }
    if (m.specular) {
        auto& p = parameters["KHR_materials_specular"];
        p["specularFactor"] = double(m.specular->specularFactor);
        texture(p, "specularTexture", m.specular->specularTexture, false);
        p["specularColorFactor"] = vec(m.specular->specularColorFactor);
        texture(p, "specularColorTexture", m.specular->specularColorTexture, true);
    }
    // IOR and dispersion are written only when the material sets them, so consumers can apply
    // their own defaults.
    if (m.ior) parameters["KHR_materials_ior"]["ior"] = double(*m.ior);
    if (m.transmission) {
        auto& p = parameters["KHR_materials_transmission"];
        p["transmissionFactor"] = double(m.transmission->transmissionFactor);
        texture(p, "transmissionTexture", m.transmission->transmissionTexture, false);
    }
    if (m.volume) {
        auto& p = parameters["KHR_materials_volume"];
        p["thicknessFactor"] = double(m.volume->thicknessFactor);
        texture(p, "thicknessTexture", m.volume->thicknessTexture, false);
        // Absent: infinite, light is not absorbed.
        if (m.volume->attenuationDistance) p["attenuationDistance"] = double(*m.volume->attenuationDistance);
        p["attenuationColor"] = vec(m.volume->attenuationColor);
    }
    if (m.iridescence) {
        auto& p = parameters["KHR_materials_iridescence"];
        p["iridescenceFactor"] = double(m.iridescence->iridescenceFactor);
        texture(p, "iridescenceTexture", m.iridescence->iridescenceTexture, false);
        p["iridescenceIor"] = double(m.iridescence->iridescenceIor);
        p["iridescenceThicknessMinimum"] = double(m.iridescence->iridescenceThicknessMinimum);
        p["iridescenceThicknessMaximum"] = double(m.iridescence->iridescenceThicknessMaximum);
        texture(p, "iridescenceThicknessTexture", m.iridescence->iridescenceThicknessTexture, false);
    }
    if (m.anisotropy) {
        auto& p = parameters["KHR_materials_anisotropy"];
        p["anisotropyStrength"] = double(m.anisotropy->anisotropyStrength);
        p["anisotropyRotation"] = double(m.anisotropy->anisotropyRotation);
        texture(p, "anisotropyTexture", m.anisotropy->anisotropyTexture, false);
    }
    if (m.dispersion) parameters["KHR_materials_dispersion"]["dispersion"] = double(*m.dispersion);
    if (m.diffuseTransmission) {
        auto& p = parameters["KHR_materials_diffuse_transmission"];
        p["diffuseTransmissionFactor"] = double(m.diffuseTransmission->diffuseTransmissionFactor);
        texture(p, "diffuseTransmissionTexture", m.diffuseTransmission->diffuseTransmissionTexture, false);
        p["diffuseTransmissionColorFactor"] = vec(m.diffuseTransmission->diffuseTransmissionColorFactor);
        texture(p, "diffuseTransmissionColorTexture", m.diffuseTransmission->diffuseTransmissionColorTexture, true);
    }
}

}  // namespace orvalis::gltf
