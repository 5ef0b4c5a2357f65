#pragma once
// Turns glTF materials into scene-graph materials (internal to the scene converter):
// metallic-roughness with its textures, KHR_emissive_strength, KHR_texture_transform,
// samplers, alpha modes, double-sided, unlit, KHR_materials_pbrSpecularGlossiness
// converted to metallic-roughness (see SpecularGlossiness.h), and the parameters of the
// other material extensions carried in Material::extensionParameters for the renderer
// (under the extension's name, each parameter under its glTF name; a texture as a
// TextureSlot, present only when its image decoded, with a scale other than 1 beside it
// as "<texture name>Scale"; KHR_materials_unlit as an empty entry).
// Colour textures (base colour, emissive, diffuse, sheen and specular colour) are marked
// sRGB, data textures linear. A texture whose image could not be decoded is left out and
// the material keeps its factors. One thread at a time.

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/gltf/Asset.h"
#include "platform/gltf/internal/TextureImageDecoder.h"
#include "platform/scenegraph/Material.h"

namespace orvalis::gltf {

class MaterialConverter {
public:
    // `images` must have decoded the textures of every material asked for.
    MaterialConverter(const Asset& asset, const TextureImageDecoder& images);

    // Material `index`, converted on first use and shared after.
    std::shared_ptr<scenegraph::Material> material(std::size_t index);
    // glTF's default material (white, metallic 1, roughness 1), for primitives without one.
    std::shared_ptr<scenegraph::Material> defaultMaterial();

    // Every texture reference of `material`, extensions included.
    static void forEachTexture(const Material& material, const std::function<void(const TextureInfo&)>& visit);

private:
    std::shared_ptr<scenegraph::Material> convert(const Material& source) const;
    void convertSpecularGlossiness(const Material& source, scenegraph::Material& out) const;
    void carryExtensions(const Material& source, scenegraph::Material& out) const;
    scenegraph::TextureSlot slot(const TextureInfo& info, bool sRGB) const;

    const Asset& asset_;
    const TextureImageDecoder& images_;
    std::vector<std::shared_ptr<scenegraph::Material>> materials_;
    std::shared_ptr<scenegraph::Material> default_;
};

}  // namespace orvalis::gltf
