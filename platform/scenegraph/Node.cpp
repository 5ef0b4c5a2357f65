#include "platform/scenegraph/Node.h"

#include <algorithm>
#include <cmath>

namespace orvalis::scenegraph {

std::shared_ptr<Node> Node::make(std::string name) { return std::shared_ptr<Node>(new Node(std::move(name))); }

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
    // Tear the subtree down without recursion, so that a very deep tree (a hostile file)
    // cannot exhaust the stack: children that only we hold give up their own children first.
    std::vector<std::shared_ptr<Node>> pending = std::move(children_);
    while (!pending.empty()) {
        std::shared_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        node->parent_.reset();
        if (node.use_count() == 1) {
            for (auto& grandchild : node->children_) pending.push_back(std::move(grandchild));
            node->children_.clear();
        }
    }
}

// ---- hierarchy -------------------------------------------------------------------------

bool Node::isAncestorOrSelf(const Node* node) const {
    for (const Node* n = this; n != nullptr;) {
        if (n == node) return true;
        const std::shared_ptr<Node> up = n->parent_.lock();
        n = up.get();  // the parent stays alive: it is held by its own parent or the caller
    }
    return false;
}

Status Node::addChild(std::shared_ptr<Node> child) {
    if (!child) return fail(kSceneGraphErrorDomain, kSceneGraphNoChild, "Cannot add a missing node as a child.");
    if (!child->parent_.expired())
        return fail(kSceneGraphErrorDomain, kSceneGraphHasParent, "Node “" + child->name_ + "” already has a parent.");
    // A node without children can only be its own ancestor by being this node; that keeps
    // the common cases (a fresh leaf, or a fresh parent) free of a walk up the tree.
    const bool mayBeAncestor = child.get() == this || !child->children_.empty();
    if (mayBeAncestor && isAncestorOrSelf(child.get()))
        return fail(kSceneGraphErrorDomain, kSceneGraphCycle,
                    "Node “" + child->name_ + "” is this node or one of its ancestors.");
    child->parent_ = weak_from_this();
    if (child->parent_.expired())
        return fail(kSceneGraphErrorDomain, kSceneGraphNotSharedOwned,
                    "A node that is not shared-owned cannot take children (use Node::make).");
    children_.push_back(std::move(child));
    return {};
}

void Node::removeFromParentNode() {
    const std::shared_ptr<Node> parent = parent_.lock();
    parent_.reset();
    if (!parent) return;
    auto& siblings = parent->children_;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& n) { return n.get() == this; });
    if (it != siblings.end()) siblings.erase(it);  // may destroy this node: touch nothing after
}

namespace {

// Depth-first, parents before children, without recursion (trees may be very deep).
template <class NodeT, class Visit>
void walkTree(NodeT& start, const Visit& visit) {
    std::vector<NodeT*> stack{&start};
    while (!stack.empty()) {
        NodeT* node = stack.back();
        stack.pop_back();
        visit(*node);
        const auto& children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    }
}

}  // namespace

void Node::walk(const std::function<void(Node&)>& visit) { walkTree<Node>(*this, visit); }

void Node::walk(const std::function<void(const Node&)>& visit) const { walkTree<const Node>(*this, visit); }

std::shared_ptr<Node> Node::childNode(const std::string& name, bool recursively) const {
    if (!recursively) {
        for (const auto& child : children_) {
            if (child->name_ == name) return child;
        }
        return nullptr;
    }
    std::vector<const std::shared_ptr<Node>*> stack;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) stack.push_back(&*it);
    while (!stack.empty()) {
        const std::shared_ptr<Node>& node = *stack.back();
        stack.pop_back();
        if (node->name_ == name) return node;
        for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) stack.push_back(&*it);
    }
    return nullptr;
}

// ---- transforms ------------------------------------------------------------------------

void Node::setPosition(const Vec3& position) {
    position_ = position;
    matrix_.reset();
}

void Node::setOrientation(const Quat& orientation) {
    orientation_ = orientation;
    matrix_.reset();
}

void Node::setScale(const Vec3& scale) {
    scale_ = scale;
    matrix_.reset();
}

Mat4 Node::transform() const { return matrix_ ? *matrix_ : Mat4::fromTRS(position_, orientation_, scale_); }

void Node::setTransform(const Mat4& transform) {
    transform.decompose(position_, orientation_, scale_);
    matrix_ = transform;
}

Mat4 Node::worldTransform() const {
    Mat4 result = transform();
    for (std::shared_ptr<Node> up = parent_.lock(); up; up = up->parent_.lock()) result = up->transform() * result;
    return result;
}

Mat4 Node::presentationTransform() const {
    if (!animatedPosition_ && !animatedOrientation_ && !animatedScale_) return transform();
    return Mat4::fromTRS(presentationPosition(), presentationOrientation(), presentationScale());
}

Mat4 Node::presentationWorldTransform() const {
    Mat4 result = presentationTransform();
    for (std::shared_ptr<Node> up = parent_.lock(); up; up = up->parent_.lock())
        result = up->presentationTransform() * result;
    return result;
}

void Node::lookAt(const Vec3& worldTarget) {
    const Mat4 world = worldTransform();
    const Vec3 eye = world.translationPart();
    const Vec3 forward = (worldTarget - eye).normalized();
    if (forward == Vec3{} || !forward.isFinite()) return;

    // The node's +z points away from the target; x is level unless the view is vertical.
    const Vec3 zAxis = -forward;
    Vec3 up{0, 1, 0};
    if (cross(up, zAxis).length() < 1e-9) up = {0, 0, -1};
    const Vec3 xAxis = cross(up, zAxis).normalized();
    const Vec3 yAxis = cross(zAxis, xAxis);
    Mat4 basis;
    basis.at(0, 0) = xAxis.x, basis.at(1, 0) = xAxis.y, basis.at(2, 0) = xAxis.z;
    basis.at(0, 1) = yAxis.x, basis.at(1, 1) = yAxis.y, basis.at(2, 1) = yAxis.z;
    basis.at(0, 2) = zAxis.x, basis.at(1, 2) = zAxis.y, basis.at(2, 2) = zAxis.z;
    Vec3 unusedT, unusedS;
    Quat worldRotation;
    basis.decompose(unusedT, worldRotation, unusedS);

    // Undo the parents' rotation so that the world orientation comes out as asked.
    Quat parentRotation;
    if (const std::shared_ptr<Node> parent = parent_.lock()) {
        parent->worldTransform().decompose(unusedT, parentRotation, unusedS);
    }
    const Vec3 keepPosition = position_;
    const Vec3 keepScale = scale_;
    orientation_ = (parentRotation.conjugate() * worldRotation).normalized();
    position_ = keepPosition;
    scale_ = keepScale;
    matrix_.reset();
}

// ---- measuring -------------------------------------------------------------------------

BoundingBox Node::boundingBox() const {
    BoundingBox box;
    return contentBox(box) ? box : BoundingBox{};
}

bool Node::ownContentBox(BoundingBox& box) const {
    if (!geometry_) return false;
    BoundingBox part;
    // A skinned geometry counts as drawn: its stored positions may lie anywhere (quantized
    // meshes fold their scale into the inverse bind matrices). Where the node's world
    // transform cannot be undone, its stored box stands in.
    bool measured = false;
    if (skinner_ && !skinner_->joints.empty()) {
        const Mat4 intoNode = worldTransform().inverse();
        if (intoNode.m[15] != 0) measured = skinner_->drawnBoundingBox(*geometry_, morpher_.get(), intoNode, part);
    }
    if (!measured && !geometry_->boundingBox(part)) return false;
    if (instanceTransforms_.empty()) {
        box = part;
        return true;
    }
    std::optional<BoundingBox> all;
    for (const Mat4& instance : instanceTransforms_) unite(all, part.transformed(instance));
    if (all) box = *all;
    return all.has_value();
}

bool Node::contentBox(BoundingBox& box) const {
    // Post-order without recursion: each frame gathers its children's boxes, carried into
    // its own space by the child's transform, then hands the union to its parent frame.
    struct Frame {
        const Node* node = nullptr;
        std::size_t next = 0;
        std::optional<BoundingBox> box;
    };
    auto frameOf = [](const Node* node) {
        Frame frame{node, 0, std::nullopt};
        BoundingBox own;
        if (node->ownContentBox(own)) frame.box = own;
        return frame;
    };
    std::vector<Frame> stack;
    stack.push_back(frameOf(this));
    while (true) {
        Frame& top = stack.back();
        if (top.next < top.node->children_.size()) {
            stack.push_back(frameOf(top.node->children_[top.next++].get()));
            continue;
        }
        if (stack.size() == 1) break;
        const Frame done = top;
        stack.pop_back();
        if (done.box) unite(stack.back().box, done.box->transformed(done.node->transform()));
    }
    if (stack.front().box) box = *stack.front().box;
    return stack.front().box.has_value();
}

Vec3 Node::convertPosition(const Vec3& position, const Node* fromNode) const {
    const Vec3 world = fromNode ? fromNode->worldTransform().transformPoint(position) : position;
    return worldTransform().inverse().transformPoint(world);
}

// ---- animation players -----------------------------------------------------------------

void Node::addAnimationPlayer(std::shared_ptr<AnimationPlayer> player, const std::string& key) {
    if (!player) return;
    for (KeyedPlayer& entry : players_) {
        if (entry.key == key) {
            entry.player = std::move(player);
            return;
        }
    }
    players_.push_back({key, std::move(player)});
}

void Node::removeAnimation(const std::string& key, double blendOutDuration) {
    const auto it = std::find_if(players_.begin(), players_.end(), [&](const KeyedPlayer& e) { return e.key == key; });
    if (it == players_.end()) return;
    if (blendOutDuration > 0 && it->player->isPlaying()) {
        fading_.push_back({*it->player, blendOutDuration, 0, std::nullopt});
    }
    players_.erase(it);
}

std::shared_ptr<AnimationPlayer> Node::animationPlayer(const std::string& key) const {
    for (const KeyedPlayer& entry : players_) {
        if (entry.key == key) return entry.player;
    }
    return nullptr;
}

std::vector<std::string> Node::animationKeys() const {
    std::vector<std::string> keys;
    for (const KeyedPlayer& entry : players_) keys.push_back(entry.key);
    return keys;
}

}  // namespace orvalis::scenegraph
