/*
 * Builds a scene graph and animation players from a loaded glTF asset. The SceneConverter
 * constructor runs a Builder once and keeps either the scene and animations or the first error.
 * The Builder works in a fixed order. It collects the materials used by the chosen scene's nodes
 * and decodes only the textures those materials reference. It then creates nodes depth first,
 * converting each mesh once and sharing it among the nodes that show it. Skins are attached once
 * all nodes exist, and finally every animation becomes a player whose channels target the created
 * nodes.
 */
#include "platform/gltf/SceneConverter.h"

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/internal/MaterialConverter.h"
#include "platform/gltf/internal/MeshConverter.h"
#include "platform/gltf/internal/TextureImageDecoder.h"

namespace orvalis::gltf {

namespace sg = orvalis::scenegraph;

namespace {

// Multiplies radians into degrees, for the field of view and the spot cone angles.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Conversion of one asset; lives for the constructor of SceneConverter.
class Builder {
public:
    // images_ is declared before materials_, so it is constructed first and can be handed to the
    // MaterialConverter.
    explicit Builder(const Asset& asset) : asset_(asset), images_(asset), materials_(asset, images_) {}

    Status build(std::shared_ptr<sg::Scene>& scene, std::vector<std::shared_ptr<sg::AnimationPlayer>>& animations) {
        scene = std::make_shared<sg::Scene>();
        // The default scene if given, else scene 0, else none. With no usable scene, nodes_ stays
        // empty, so every animation channel below is skipped and the players have no channels.
        const Ref sceneIndex = asset_.defaultScene ? asset_.defaultScene
                               : asset_.scenes.empty() ? Ref{}
                                                       : Ref{0};
        if (sceneIndex && *sceneIndex < asset_.scenes.size()) {
            collectNodes(asset_.scenes[*sceneIndex].nodes);
            decodeImages();
            if (cancelled()) return fail(cancellationError());
            // Both are indexed by asset index. A null entry means not created, or not yet
            // converted.
            nodes_.resize(asset_.nodes.size());
            meshes_.resize(asset_.meshes.size());
            if (auto status = makeNodes(asset_.scenes[*sceneIndex].nodes, *scene->rootNode()); !status) return status;
            // Runs after makeNodes because a skin's joints may be nodes created after the skinned
            // node.
            if (auto status = attachSkins(); !status) return status;
        }
        for (const Animation& animation : asset_.animations) {
            if (cancelled()) return fail(cancellationError());
            animations.push_back(makePlayer(animation));
        }
        return {};
    }

private:
    // Nobody waits for the scene any more: the conversion stops before its next node (a
    // node's mesh, materials and their textures can take long).
    bool cancelled() const { return asset_.limits.cancellation.isCancelled(); }

    // The nodes of the scene (depth first), the meshes they show and the textures of
    // those meshes' materials: only these are converted and decoded.
    void collectNodes(const std::vector<std::size_t>& roots) {
        // Pushed in reverse so the first root is popped first.
        std::vector<std::size_t> stack(roots.rbegin(), roots.rend());
        std::vector<bool> seen(asset_.nodes.size(), false);
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            // `seen` skips out-of-range indices and nodes reached twice, so a cycle cannot loop
            // forever.
            if (index >= asset_.nodes.size() || seen[index]) continue;
            seen[index] = true;
            const Node& node = asset_.nodes[index];
            if (node.mesh && *node.mesh < asset_.meshes.size()) {
                for (const Primitive& primitive : asset_.meshes[*node.mesh].primitives) {
                    if (primitive.material && *primitive.material < asset_.materials.size())
                        usedMaterials_.insert(*primitive.material);
                }
            }
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back(*it);
        }
    }

    void decodeImages() {
        std::set<std::size_t> textures;
        for (std::size_t material : usedMaterials_) {
            // The set merges textures that several materials share, so each is decoded once.
            MaterialConverter::forEachTexture(asset_.materials[material],
                                              [&](const TextureInfo& info) { textures.insert(info.texture); });
        }
        images_.decode(textures);
    }

    // The nodes under `roots`, depth first, parents before children, placed under `root`.
    // An explicit stack, not recursion: a hostile chain of nodes may be any depth.
    Status makeNodes(const std::vector<std::size_t>& roots, sg::Node& root) {
        struct Pending {
            std::size_t index;
            sg::Node* parent;
        };
        std::vector<Pending> stack;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, &root});
        while (!stack.empty()) {
            const Pending next = stack.back();
            stack.pop_back();
            // The loader made sure the nodes form a forest; a node met twice (a root listed
            // twice) is skipped.
            if (next.index >= asset_.nodes.size() || nodes_[next.index]) continue;
            if (cancelled()) return fail(cancellationError());
            auto node = makeNode(next.index);
            if (!node) return fail(node.error());
            (void)next.parent->addChild(*node);
            const Node& source = asset_.nodes[next.index];
            // Children are pushed in reverse so they are made in their listed order, each under
            // its new parent.
            for (auto it = source.children.rbegin(); it != source.children.rend(); ++it)
                stack.push_back({*it, node->get()});
        }
        return {};
    }

    // One node with its own content; makeNodes places it and its children.
    Result<std::shared_ptr<sg::Node>> makeNode(std::size_t index) {
        const Node& source = asset_.nodes[index];
        auto node = sg::Node::make(source.name);
        // Recorded before the mesh, camera and light are attached, so makeNodes sees the node as
        // made.
        nodes_[index] = node;
        // A matrix takes the place of translation, rotation and scale.
        if (source.matrix) {
            node->setTransform(sg::Mat4::fromColumnMajor(source.matrix->data()));
        } else {
            node->setPosition({source.translation[0], source.translation[1], source.translation[2]});
            node->setOrientation({source.rotation[0], source.rotation[1], source.rotation[2], source.rotation[3]});
            node->setScale({source.scale[0], source.scale[1], source.scale[2]});
        }
        if (source.mesh && *source.mesh < asset_.meshes.size()) {
            if (auto status = attachMesh(source, *node); !status) return fail(status.error());
        }
        if (source.camera && *source.camera < asset_.cameras.size()) node->setCamera(makeCamera(asset_.cameras[*source.camera]));
        if (source.light && *source.light < asset_.lights.size()) node->setLight(makeLight(asset_.lights[*source.light]));
        if (!source.instancing.empty()) {
            auto transforms = instanceTransforms(source);
            if (!transforms) return fail(transforms.error());
            node->setInstanceTransforms(std::move(*transforms));
        }
        return node;
    }

    Status attachMesh(const Node& source, sg::Node& node) {
        const std::size_t index = *source.mesh;
        // A mesh shown by several nodes is converted once, and they share its geometry.
        if (!meshes_[index]) {
            auto mesh = convertMesh(asset_, index, materials_);
            if (!mesh) return fail(mesh.error());
            meshes_[index] = std::make_shared<ConvertedMesh>(std::move(*mesh));
        }
        const ConvertedMesh& mesh = *meshes_[index];
        node.setGeometry(mesh.geometry);
        if (mesh.targetCount > 0) {
            auto morpher = std::make_shared<sg::Morpher>();
            // Each node gets its own morpher and a copy of the targets, so weights can differ per
            // node.
            morpher->targets = mesh.targets;
            const std::vector<float>& meshWeights = asset_.meshes[index].weights;
            // The node's weights win if their count matches, then the mesh's, then zeros. Example:
            // with 3 targets, 2 node weights and 3 mesh weights, the mesh's 3 are used.
            const std::vector<float>& weights = source.weights.size() == mesh.targetCount ? source.weights : meshWeights;
            if (weights.size() == mesh.targetCount) {
                morpher->weights.assign(weights.begin(), weights.end());
            } else {
                morpher->weights.assign(mesh.targetCount, 0.0);
            }
            node.setMorpher(std::move(morpher));
        }
        return {};
    }

    static std::shared_ptr<sg::Camera> makeCamera(const Camera& source) {
        auto camera = std::make_shared<sg::Camera>();
        camera->name = source.name;
        if (source.perspective) {
            const Perspective& p = *source.perspective;
            camera->yFov = p.yfov * kDegreesPerRadian;
            camera->zNear = p.znear;
            // With no far plane, the far distance is znear times kInfiniteFarRatio.
            camera->zFar = p.zfar ? *p.zfar : p.znear * SceneConverter::kInfiniteFarRatio;
        } else if (source.orthographic) {
            const Orthographic& o = *source.orthographic;
            camera->usesOrthographicProjection = true;
            // The vertical magnification becomes the orthographic scale; xmag is not read.
            camera->orthographicScale = o.ymag;
            camera->zNear = o.znear;
            camera->zFar = o.zfar;
        }
        return camera;
    }

    static std::shared_ptr<sg::Light> makeLight(const Light& source) {
        auto light = std::make_shared<sg::Light>();
        light->name = source.name;
        switch (source.type) {
        case LightType::Directional: light->type = sg::LightType::Directional; break;
        case LightType::Point: light->type = sg::LightType::Omni; break;
        case LightType::Spot: light->type = sg::LightType::Spot; break;
        }
        light->color = {source.color[0], source.color[1], source.color[2]};
        light->intensity = SceneConverter::lightIntensity(source.type, source.intensity);
        // Range is kept only for point and spot lights.
        if (source.type != LightType::Directional && source.range) light->range = *source.range;
        // Cone angles are converted for every light type, whatever the type.
        light->spotInnerAngle = source.innerConeAngle * kDegreesPerRadian;
        light->spotOuterAngle = source.outerConeAngle * kDegreesPerRadian;
        return light;
    }

    // The instance count is the smallest count among the recognised attributes. A missing
    // attribute leaves its identity part. Example: 10 translations and 8 scales give 8 instances.
    Result<std::vector<sg::Mat4>> instanceTransforms(const Node& source) {
        std::vector<float> translations, rotations, scales;
        std::size_t count = 0;
        bool first = true;
        for (const Attribute& attribute : source.instancing) {
            std::vector<float>* into = attribute.name == "TRANSLATION" ? &translations
                                       : attribute.name == "ROTATION"  ? &rotations
                                       : attribute.name == "SCALE"     ? &scales
                                                                       : nullptr;
            if (!into) continue;
            auto values = readFloats(asset_, attribute.accessor);
            if (!values) return fail(values.error());
            const std::size_t n = asset_.accessors[attribute.accessor].count;
            count = first ? n : std::min(count, n);
            first = false;
            *into = std::move(*values);
        }
        // The matrices are charged to the load's budget before the vector is reserved, with the
        // product saturated so it cannot wrap.
        if (auto charged = charge(asset_.limits, saturatedProduct(count, sizeof(sg::Mat4)), "the node's instances");
            !charged)
            return fail(charged.error());
        std::vector<sg::Mat4> out;
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            sg::Vec3 t{}, s{1, 1, 1};
            sg::Quat r{};
            if (translations.size() >= (i + 1) * 3) t = {translations[i * 3], translations[i * 3 + 1], translations[i * 3 + 2]};
            if (rotations.size() >= (i + 1) * 4)
                r = sg::Quat{rotations[i * 4], rotations[i * 4 + 1], rotations[i * 4 + 2], rotations[i * 4 + 3]}.normalized();
            if (scales.size() >= (i + 1) * 3) s = {scales[i * 3], scales[i * 3 + 1], scales[i * 3 + 2]};
            out.push_back(sg::Mat4::fromTRS(t, r, s));
        }
        return out;
    }

    Status attachSkins() {
        for (std::size_t i = 0; i < asset_.nodes.size(); ++i) {
            const Node& source = asset_.nodes[i];
            // Only nodes created for the scene get a skinner.
            if (!nodes_[i] || !source.skin || *source.skin >= asset_.skins.size()) continue;
            const Skin& skin = asset_.skins[*source.skin];
            auto skinner = std::make_shared<sg::Skinner>();
            for (std::size_t joint : skin.joints)
                skinner->joints.push_back(joint < nodes_.size() ? nodes_[joint] : nullptr);
            if (skin.inverseBindMatrices) {
                auto values = readFloats(asset_, *skin.inverseBindMatrices);
                if (!values) return fail(values.error());
                // Stops at whichever runs out first. Example: 4 joints and 48 floats give 3
                // matrices.
                for (std::size_t j = 0; j < skin.joints.size() && (j + 1) * 16 <= values->size(); ++j) {
                    double m[16];
                    for (int k = 0; k < 16; ++k) m[k] = (*values)[j * 16 + k];
                    skinner->inverseBindMatrices.push_back(sg::Mat4::fromColumnMajor(m));
                }
            }
            if (skin.skeleton && *skin.skeleton < nodes_.size()) skinner->skeleton = nodes_[*skin.skeleton];
            nodes_[i]->setSkinner(std::move(skinner));
        }
        return {};
    }

    std::shared_ptr<sg::AnimationPlayer> makePlayer(const Animation& source) {
        auto animation = std::make_shared<sg::Animation>();
        if (!source.isNameGenerated) animation->name = source.name;
        for (const AnimationChannel& channel : source.channels) {
            // A channel whose target node was not created is dropped.
            if (!channel.node || *channel.node >= nodes_.size() || !nodes_[*channel.node]) continue;
            if (channel.sampler >= source.samplers.size()) continue;
            const AnimationSampler& sampler = source.samplers[channel.sampler];
            auto times = readFloats(asset_, sampler.input);
            auto values = readFloats(asset_, sampler.output);
            // A channel whose times or values fail to read, or has no keys, is dropped instead of
            // failing the load.
            if (!times || !values || times->empty()) continue;

            sg::AnimationChannel out;
            out.target = nodes_[*channel.node];
            switch (sampler.interpolation) {
            case Interpolation::Step: out.interpolation = sg::Interpolation::Step; break;
            case Interpolation::Linear: out.interpolation = sg::Interpolation::Linear; break;
            case Interpolation::CubicSpline: out.interpolation = sg::Interpolation::CubicSpline; break;
            }
            // Cubic-spline samplers store three groups per key (in-tangent, value, out-tangent),
            // so values are three times longer.
            const std::size_t groups = sampler.interpolation == Interpolation::CubicSpline ? 3 : 1;
            switch (channel.path) {
            case AnimationPath::Translation: out.path = sg::AnimationPath::Translation, out.componentCount = 3; break;
            case AnimationPath::Rotation: out.path = sg::AnimationPath::Rotation, out.componentCount = 4; break;
            case AnimationPath::Scale: out.path = sg::AnimationPath::Scale, out.componentCount = 3; break;
            case AnimationPath::Weights: {
                out.path = sg::AnimationPath::Weights;
                // As many weights per key as the values hold; the node's morpher has that many.
                const std::size_t perKey = values->size() / (times->size() * groups);
                // `continue` inside this switch moves on to the next channel, dropping this one.
                if (perKey == 0) continue;
                out.componentCount = static_cast<int>(perKey);
                break;
            }
            }
            out.times = std::move(*times);
            out.values = std::move(*values);
            animation->channels.push_back(std::move(out));
        }
        // Computed after all channels are added, from their key times.
        animation->computeDuration();
        return std::make_shared<sg::AnimationPlayer>(std::move(animation));
    }

    const Asset& asset_;
    TextureImageDecoder images_;
    MaterialConverter materials_;
    std::set<std::size_t> usedMaterials_;
    // Holds null for any node outside the chosen scene.
    std::vector<std::shared_ptr<sg::Node>> nodes_;
    std::vector<std::shared_ptr<ConvertedMesh>> meshes_;
};

}  // namespace

// On failure only error_ is set, and scene_ and animations_ keep their defaults, so nothing partly
// built is exposed.
SceneConverter::SceneConverter(const Asset& asset) {
    Builder builder(asset);
    std::shared_ptr<sg::Scene> scene;
    std::vector<std::shared_ptr<sg::AnimationPlayer>> animations;
    if (auto status = builder.build(scene, animations); !status) {
        error_ = status.error();
        return;
    }
    scene_ = std::move(scene);
    animations_ = std::move(animations);
}

double SceneConverter::lightIntensity(LightType type, double gltfIntensity) {
    // Example: an intensity of 1 gives 1000 for a directional light, and 1000 / (4π), about 79.6,
    // for any other.
    if (type == LightType::Directional) return gltfIntensity * 1000.0;
    return gltfIntensity * 1000.0 / (4.0 * std::numbers::pi);
}

}  // namespace orvalis::gltf
