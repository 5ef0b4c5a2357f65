/*
 * Turns one mesh of a loaded glTF asset into a scene-graph geometry. Each primitive becomes a
 * geometry element: its vertex sources are read from accessors chosen by attribute name, it may
 * get indices, and it gets one material from the MaterialConverter. convertMesh first finds the
 * largest morph-target count over all primitives, so every primitive's target list can be padded
 * to that length. It then converts each primitive and its targets in order. An attribute whose
 * accessor type is not accepted is dropped silently, while any read failure aborts the whole mesh.
 */
#include "platform/gltf/internal/MeshConverter.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/gltf/AccessorReader.h"

namespace orvalis::gltf {

namespace sg = orvalis::scenegraph;

namespace {

// Sets beyond this are ignored: no renderer reads them, and a hostile "TEXCOORD_99999999"
// must not make us allocate millions of empty sources.
constexpr std::size_t kMaxAttributeSets = 16;

// "TEXCOORD_2" with prefix "TEXCOORD_" gives 2; none for other names.
std::optional<std::size_t> setIndex(std::string_view name, std::string_view prefix) {
    // The name must be longer than the prefix, so "TEXCOORD_" alone gives none.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::size_t index = 0;
    const char* begin = name.data() + prefix.size();
    const char* end = name.data() + name.size();
    auto [ptr, ec] = std::from_chars(begin, end, index);
    // from_chars must use up every remaining character, so "TEXCOORD_1a" gives none. An index past
    // the range of size_t fails with an error code, and "COLOR_16" is refused by the set limit.
    if (ec != std::errc{} || ptr != end || index >= kMaxAttributeSets) return std::nullopt;
    return index;
}

// Reads the accessor as `components` floats per vertex; an accessor of another width is
// left out (none), except that 3-component colours gain an alpha of 1.
Result<std::optional<sg::VertexSource>> readSource(const Asset& asset, std::size_t accessor,
                                                   std::initializer_list<AccessorType> accepted, int components) {
    const AccessorType type = asset.accessors[accessor].type;
    // A type outside `accepted` is a successful empty result, not an error, so the caller skips
    // the attribute instead of failing the mesh.
    if (std::find(accepted.begin(), accepted.end(), type) == accepted.end()) return std::optional<sg::VertexSource>{};
    auto values = readFloats(asset, accessor);
    if (!values) return fail(values.error());
    sg::VertexSource source;
    source.components = components;
    // Example: a Vec3 colour over 5 vertices gives 15 floats, so have is 3 and count is 5. The
    // data is filled with 20 ones, and each vertex copies its 3 floats, leaving its fourth float
    // (alpha) at 1.
    const auto have = static_cast<int>(componentCount(type));
    if (have == components) {
        source.data = std::move(*values);
    } else {
        const std::size_t count = values->size() / have;
        source.data.assign(count * components, 1.f);
        for (std::size_t v = 0; v < count; ++v)
            std::copy_n(values->data() + v * have, std::min(have, components), source.data.data() + v * components);
    }
    return std::optional<sg::VertexSource>(std::move(source));
}

void putSet(std::vector<sg::VertexSource>& sets, std::size_t index, sg::VertexSource source) {
    // Sets may arrive in any order: TEXCOORD_2 before TEXCOORD_0 grows the vector to 3 and leaves
    // slots 0 and 1 default-constructed until they are filled.
    if (sets.size() <= index) sets.resize(index + 1);
    sets[index] = std::move(source);
}

Result<sg::GeometryElement> convertPrimitive(const Asset& asset, const Primitive& primitive) {
    sg::GeometryElement element;
    // The mode is carried over by its numeric value, so the two enums' values must line up.
    element.mode = static_cast<sg::PrimitiveMode>(static_cast<int>(primitive.mode));
    using T = AccessorType;
    for (const Attribute& attribute : primitive.attributes) {
        const std::string& name = attribute.name;
        const std::size_t accessor = attribute.accessor;
        // Starts as a successful empty result, so a name that matches no branch reaches `continue`
        // below without reading anything.
        Result<std::optional<sg::VertexSource>> source = std::optional<sg::VertexSource>{};
        sg::VertexSource* into = nullptr;
        std::vector<sg::VertexSource>* sets = nullptr;
        // Filled only by a setIndex call in the branch tests. It holds a value exactly when `sets`
        // is set, which putSet below relies on.
        std::optional<std::size_t> set;
        if (name == "POSITION") {
            source = readSource(asset, accessor, {T::Vec3}, 3), into = &element.positions;
        } else if (name == "NORMAL") {
            source = readSource(asset, accessor, {T::Vec3}, 3), into = &element.normals;
        } else if (name == "TANGENT") {
            source = readSource(asset, accessor, {T::Vec4}, 4), into = &element.tangents;
        } else if ((set = setIndex(name, "TEXCOORD_"))) {
            source = readSource(asset, accessor, {T::Vec2}, 2), sets = &element.texcoords;
        } else if ((set = setIndex(name, "COLOR_"))) {
            source = readSource(asset, accessor, {T::Vec3, T::Vec4}, 4), sets = &element.colors;
        } else if ((set = setIndex(name, "JOINTS_"))) {
            source = readSource(asset, accessor, {T::Vec4}, 4), sets = &element.joints;
        } else if ((set = setIndex(name, "WEIGHTS_"))) {
            source = readSource(asset, accessor, {T::Vec4}, 4), sets = &element.weights;
        }
        // One failed read fails the whole primitive, and with it the mesh.
        if (!source) return fail(source.error());
        if (!*source) continue;
        // A later attribute of the same name overwrites an earlier one.
        if (into) *into = std::move(**source);
        if (sets) putSet(*sets, *set, std::move(**source));
    }
    if (primitive.indices) {
        auto indices = readIndices(asset, *primitive.indices);
        if (!indices) return fail(indices.error());
        element.indices = std::move(*indices);
    }
    return element;
}

// Only POSITION, NORMAL and TANGENT are read, each as Vec3. A source whose count differs from the
// primitive's vertexCount is dropped, leaving that member default.
Result<sg::MorphTarget> convertTarget(const Asset& asset, const std::vector<Attribute>& target, std::size_t vertexCount) {
    sg::MorphTarget out;
    for (const Attribute& attribute : target) {
        sg::VertexSource* into = nullptr;
        if (attribute.name == "POSITION") into = &out.positions;
        else if (attribute.name == "NORMAL") into = &out.normals;
        else if (attribute.name == "TANGENT") into = &out.tangents;
        if (!into) continue;
        auto source = readSource(asset, attribute.accessor, {AccessorType::Vec3}, 3);
        if (!source) return fail(source.error());
        if (*source && (*source)->count() == vertexCount) *into = std::move(**source);
    }
    return out;
}

}  // namespace

Result<ConvertedMesh> convertMesh(const Asset& asset, std::size_t meshIndex, MaterialConverter& materials) {
    const Mesh& mesh = asset.meshes[meshIndex];
    ConvertedMesh out;
    out.geometry = std::make_shared<sg::Geometry>();
    out.geometry->name = mesh.name;
    // First pass: the widest target count. Example: primitives with 2 and 0 targets give
    // targetCount 2.
    for (const Primitive& primitive : mesh.primitives) out.targetCount = std::max(out.targetCount, primitive.targets.size());

    for (const Primitive& primitive : mesh.primitives) {
        auto element = convertPrimitive(asset, primitive);
        if (!element) return fail(element.error());
        // With targetCount 2, a primitive with no targets still gets two default targets, so
        // out.targets stays parallel to the elements. When no primitive has targets, out.targets
        // stays empty.
        if (out.targetCount > 0) {
            std::vector<sg::MorphTarget> targets(out.targetCount);
            for (std::size_t t = 0; t < primitive.targets.size(); ++t) {
                auto target = convertTarget(asset, primitive.targets[t], element->vertexCount());
                if (!target) return fail(target.error());
                targets[t] = std::move(*target);
            }
            out.targets.push_back(std::move(targets));
        }
        out.geometry->elements.push_back(std::move(*element));
        // One material per element, so that element i uses materials[i].
        out.geometry->materials.push_back(primitive.material ? materials.material(*primitive.material)
                                                             : materials.defaultMaterial());
    }
    return out;
}

}  // namespace orvalis::gltf
