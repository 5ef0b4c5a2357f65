#pragma once
// A node of a scene graph: a transform relative to its parent, optional geometry, camera,
// light, skinner and morpher, children, and animation players under keys.
//
// Ownership: a node owns its children (shared) and sees its parent weakly; make nodes with
// Node::make. A node may have one parent; adding a node that has a parent already, or that
// is the receiver or one of its ancestors, is refused, so no tree can hold a cycle.
//
// Two sets of transform values: the model values (position, orientation, scale, transform,
// set by code) and the presentation values, which are the model values with the running
// animations applied (Scene::applyAnimations). Bounding boxes, world transforms and
// convertPosition use the model values; the renderer draws the presentation values.
//
// Threads: a node and its tree are used on one thread at a time; a tree built on a worker
// is handed over whole, and a scene that is shown is touched only on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/scenegraph/AnimationPlayer.h"
#include "platform/scenegraph/BoundingBox.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Mat4.h"
#include "platform/scenegraph/Morpher.h"
#include "platform/scenegraph/Quat.h"
#include "platform/scenegraph/Skinner.h"
#include "platform/scenegraph/Vector.h"

namespace orvalis::scenegraph {

// The error domain of the scene graph.
inline constexpr const char* kSceneGraphErrorDomain = "orvalis.scenegraph";

// Codes of kSceneGraphErrorDomain.
enum SceneGraphErrorCode : int {
    kSceneGraphNoChild = 1,          // a missing node was given as a child
    kSceneGraphHasParent = 2,        // the child already has a parent
    kSceneGraphCycle = 3,            // the child is the node itself or one of its ancestors
    kSceneGraphNotSharedOwned = 4,   // the node was not made with Node::make
};

class Node : public std::enable_shared_from_this<Node> {
public:
    static std::shared_ptr<Node> make(std::string name = {});
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Attachments; setting none removes one.
    const std::shared_ptr<Geometry>& geometry() const { return geometry_; }
    void setGeometry(std::shared_ptr<Geometry> geometry) { geometry_ = std::move(geometry); }
    const std::shared_ptr<Camera>& camera() const { return camera_; }
    void setCamera(std::shared_ptr<Camera> camera) { camera_ = std::move(camera); }
    const std::shared_ptr<Light>& light() const { return light_; }
    void setLight(std::shared_ptr<Light> light) { light_ = std::move(light); }
    const std::shared_ptr<Skinner>& skinner() const { return skinner_; }
    void setSkinner(std::shared_ptr<Skinner> skinner) { skinner_ = std::move(skinner); }
    const std::shared_ptr<Morpher>& morpher() const { return morpher_; }
    void setMorpher(std::shared_ptr<Morpher> morpher) { morpher_ = std::move(morpher); }

    // GPU instancing: when not empty the geometry is drawn once per transform, each placed by
    // (node's transform) * (instance transform).
    const std::vector<Mat4>& instanceTransforms() const { return instanceTransforms_; }
    void setInstanceTransforms(std::vector<Mat4> transforms) { instanceTransforms_ = std::move(transforms); }

    // Hierarchy.
    std::shared_ptr<Node> parent() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<Node>>& children() const { return children_; }
    // Appends `child`. Fails, changing nothing, when `child` is none, already has a parent,
    // or is this node or one of its ancestors.
    [[nodiscard]] Status addChild(std::shared_ptr<Node> child);
    // Detaches this node from its parent (nothing when it has none).
    void removeFromParentNode();
    // The node itself and all its descendants, depth first, parents before children, children
    // in order. The tree must not be changed during the walk.
    void walk(const std::function<void(Node&)>& visit);
    void walk(const std::function<void(const Node&)>& visit) const;
    // The first child named `name`: among the direct children, or (recursively) depth first
    // in the whole subtree below this node. None when there is no such node.
    std::shared_ptr<Node> childNode(const std::string& name, bool recursively) const;

    // Model transform relative to the parent.
    const Vec3& position() const { return position_; }
    void setPosition(const Vec3& position);
    const Quat& orientation() const { return orientation_; }
    void setOrientation(const Quat& orientation);
    const Vec3& scale() const { return scale_; }
    void setScale(const Vec3& scale);
    // translation * rotation * scale, or the matrix last given to setTransform (kept exactly,
    // and also split into position, orientation and scale) until a part is set.
    Mat4 transform() const;
    void setTransform(const Mat4& transform);

    // In world space (the root's parent space): the product of the transforms up the chain.
    Mat4 worldTransform() const;
    Vec3 worldPosition() const { return worldTransform().translationPart(); }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    // Turns the node so that its -z axis points at `worldTarget`, with world +y up (world -z
    // when the direction is parallel to y). Nothing happens when the target is at the node's
    // position. Position and scale are kept.
    void lookAt(const Vec3& worldTarget);

    // The box, in this node's own space, around its geometry (each GPU instance included)
    // and that of all its descendants, hidden ones too. A box of zero size at the origin when
    // there is no geometry. A skinned geometry counts with its vertices as drawn in the model
    // pose (skinned by the joints' model transforms, morphed with the model weights).
    BoundingBox boundingBox() const;

    // The point `position`, given in `fromNode`'s space (world space when none), in this
    // node's space.
    Vec3 convertPosition(const Vec3& position, const Node* fromNode) const;

    // Presentation values (see the top of this file).
    Vec3 presentationPosition() const { return animatedPosition_.value_or(position_); }
    Quat presentationOrientation() const { return animatedOrientation_.value_or(orientation_); }
    Vec3 presentationScale() const { return animatedScale_.value_or(scale_); }
    Mat4 presentationTransform() const;
    Mat4 presentationWorldTransform() const;

    // Animation players by key. Adding under a key in use replaces the player there. A
    // player is started by its own play().
    void addAnimationPlayer(std::shared_ptr<AnimationPlayer> player, const std::string& key);
    // Removes the player under `key`; with a blend-out duration above 0 its effect fades
    // out over that many seconds of scene time, back to the node's own values.
    void removeAnimation(const std::string& key, double blendOutDuration = 0);
    std::shared_ptr<AnimationPlayer> animationPlayer(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

private:
    explicit Node(std::string name);
    friend class AnimationEvaluator;

    struct KeyedPlayer {
        std::string key;
        std::shared_ptr<AnimationPlayer> player;
    };
    struct FadingPlayer {
        AnimationPlayer player;  // a snapshot, so that the original can be played again
        double duration = 0;
        double faded = 0;  // seconds of blend-out done
        std::optional<double> lastTime;
    };

    bool isAncestorOrSelf(const Node* node) const;
    // The box of the node's content; false when there is none.
    bool contentBox(BoundingBox& box) const;
    // The box of the node's own geometry with its instances; false when there is none.
    bool ownContentBox(BoundingBox& box) const;

    std::string name_;
    std::shared_ptr<Geometry> geometry_;
    std::shared_ptr<Camera> camera_;
    std::shared_ptr<Light> light_;
    std::shared_ptr<Skinner> skinner_;
    std::shared_ptr<Morpher> morpher_;
    std::vector<Mat4> instanceTransforms_;

    std::weak_ptr<Node> parent_;
    std::vector<std::shared_ptr<Node>> children_;

    Vec3 position_{};
    Quat orientation_{};
    Vec3 scale_{1, 1, 1};
    std::optional<Mat4> matrix_;
    bool hidden_ = false;

    std::optional<Vec3> animatedPosition_;
    std::optional<Quat> animatedOrientation_;
    std::optional<Vec3> animatedScale_;

    std::vector<KeyedPlayer> players_;
    std::vector<FadingPlayer> fading_;
};

}  // namespace orvalis::scenegraph
