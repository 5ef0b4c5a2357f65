/*
 * Measures a node's extent in one of two ways and turns it into framing bounds. The first reads
 * only the node's own bounding box. The second walks every node below it, maps each geometry box's
 * corners into the scene root's space and encloses them. Either way, a radius is then taken from
 * the largest edge or from the diagonal. The two camera builders place a new camera node along a
 * direction, at a distance derived from that radius, aimed back at the centre.
 */
#include "scene-core/PreviewSceneCameraFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene-core/PreviewCameraPlacement.h"
#include "scene-core/PreviewInteractiveCameraPreset.h"
#include "scene-core/PreviewThumbnailCameraPreset.h"

namespace orvalis::PreviewSceneCameraFactory {

using scenegraph::Float3;
using scenegraph::Node;

namespace {

// Floor for every radius, so a flat, empty or inverted box still gives a positive radius and
// therefore a nonzero camera distance and scale.
constexpr float kMinimumRadius = 0.001f;

// max - min when positive, else 0 (a NaN difference too).
float positiveExtent(float minimum, float maximum) {
    const float d = maximum - minimum;
    return d > 0 ? d : 0.0f;
}

float radiusByLargestExtent(const Float3& e) {
    // Half the largest edge: extents (2, 4, 1) give m = 4 and r = 2.
    const float m = std::max(std::max(e.x, e.y), e.z);
    const float r = 0.5f * m;
    return r < kMinimumRadius ? kMinimumRadius : r;
}

float radiusByDiagonal(const Float3& e) {
    // Half the box diagonal, which encloses every corner: extents (2, 4, 4) give sqrt(4 + 16 + 16)
    // = 6, so r = 3. For non-negative extents it is never below radiusByLargestExtent.
    const float r = 0.5f * std::sqrt((e.x * e.x + e.y * e.y) + e.z * e.z);
    return r < kMinimumRadius ? kMinimumRadius : r;
}

struct Box {
    Float3 center;
    Float3 extents;
};

// The box stays in the node's own coordinates and is narrowed to float. An inverted box (min above
// max) gets zero extents, but its centre is still the midpoint.
Box axisAlignedBox(const Node& node) {
    const scenegraph::BoundingBox box = node.boundingBox();
    const Float3 lo = scenegraph::narrow(box.min), hi = scenegraph::narrow(box.max);
    return {{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f},
            {positiveExtent(lo.x, hi.x), positiveExtent(lo.y, hi.y), positiveExtent(lo.z, hi.z)}};
}

// What Node::boundingBox() gives for one node, for every node below `start` in one pass,
// each handed to `visit(node, box, world)` with the node's world transform (the node's
// worldTransform(), composed down the tree). One walk without recursion, so that a deep
// chain costs neither its depth in stack nor its depth squared in time.
template <class Visit>
void forEachSubtreeBox(const Node& start, const Visit& visit) {
    // One node on the explicit stack: its world matrix, the index of the next child to descend
    // into, and the union, in this node's space, of its own box with the boxes of its finished
    // children.
    struct Frame {
        const Node* node;
        scenegraph::Mat4 world;
        std::size_t next = 0;
        std::optional<scenegraph::BoundingBox> box;
    };
    auto frameOf = [](const Node* node, const scenegraph::Mat4& world) {
        return Frame{node, world, 0, node->ownBoundingBox()};
    };
    std::vector<Frame> stack;
    // Each child's world matrix is its parent's world matrix times the child's local transform, so
    // only the start node asks for worldTransform().
    stack.push_back(frameOf(&start, start.worldTransform()));
    while (!stack.empty()) {
        Frame& top = stack.back();
        // One child is pushed per iteration, so a node is visited only after all of its children
        // (post-order).
        if (top.next < top.node->children().size()) {
            const Node* child = top.node->children()[top.next++].get();
            const scenegraph::Mat4 world = top.world * child->transform();
            stack.push_back(frameOf(child, world));
            continue;
        }
        // The frame is moved out before pop_back because `top` refers into the vector.
        const Frame done = std::move(top);
        stack.pop_back();
        // A node with no box in itself or in its subtree is visited with a default BoundingBox.
        visit(*done.node, done.box.value_or(scenegraph::BoundingBox{}), done.world);
        // The finished child's box is mapped by its local transform into the parent's space and
        // merged. This way, a popped node's box covers its whole subtree.
        if (!stack.empty() && done.box) scenegraph::unite(stack.back().box, done.box->transformed(done.node->transform()));
    }
}

// The shared scan of both world-geometry functions.
Box worldGeometryExtents(const Node& node, const Node& sceneRoot) {
    // lo starts at the largest float and hi at its negative, so the first finite corner replaces
    // both.
    constexpr float kLargest = std::numeric_limits<float>::max();  // 3.4028235e38
    Float3 lo{kLargest, kLargest, kLargest};
    Float3 hi{-kLargest, -kLargest, -kLargest};
    bool found = false;
    // sceneRoot.convertPosition(corner, &n), with the two transforms taken once per node.
    const scenegraph::Mat4 intoRoot = sceneRoot.worldTransform().inverse();
    forEachSubtreeBox(node, [&](const Node& n, const scenegraph::BoundingBox& box, const scenegraph::Mat4& fromNode) {
        // The box passed in already includes this node's children, so a geometry node's children
        // contribute through its box as well as through their own.
        if (!n.geometry()) return;
        // Transforming all eight corners and enclosing them gives an axis-aligned box in the
        // root's space that contains the rotated box.
        for (int i = 0; i < 8; ++i) {
            const Float3 p = scenegraph::narrow(intoRoot.transformPoint(fromNode.transformPoint(box.corner(i))));
            if (!p.isFinite()) continue;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            found = true;
        }
    });
    // With no finite corner: a 2 × 2 × 2 box at the origin, which gives radius 1 from the largest
    // extent or sqrt(3) from the diagonal.
    if (!found) return {{0, 0, 0}, {2, 2, 2}};
    return {{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f},
            {std::max(hi.x - lo.x, 0.0f), std::max(hi.y - lo.y, 0.0f), std::max(hi.z - lo.z, 0.0f)}};
}

}  // namespace

PreviewSceneBounds axisAlignedBounds(const Node& node) {
    const Box box = axisAlignedBox(node);
    return {box.center, radiusByLargestExtent(box.extents), box.extents};
}

PreviewSceneBounds axisAlignedThumbnailBounds(const Node& node) {
    const Box box = axisAlignedBox(node);
    return {box.center, radiusByDiagonal(box.extents), box.extents};
}

PreviewSceneBounds worldGeometryBounds(const Node& node, const Node& sceneRoot) {
    const Box box = worldGeometryExtents(node, sceneRoot);
    return {box.center, radiusByLargestExtent(box.extents), box.extents};
}

PreviewSceneBounds worldGeometryThumbnailBounds(const Node& node, const Node& sceneRoot) {
    const Box box = worldGeometryExtents(node, sceneRoot);
    return {box.center, radiusByDiagonal(box.extents), box.extents};
}

std::shared_ptr<Node> makeInteractiveCameraNode(const Float3& center, float radius, bool isOrthographic,
                                                const Float3& viewDirection) {
    namespace preset = PreviewInteractiveCameraPreset;
    auto camera = std::make_shared<scenegraph::Camera>();
    camera->zNear = preset::zNear;
    // The far plane scales with the radius (radius 2 gives 200), while the near plane stays at
    // 0.1.
    camera->zFar = static_cast<double>(preset::zFarMultiplier * radius);
    camera->usesOrthographicProjection = isOrthographic;

    // Uses the camera's default yFov, because none is set here.
    const float h = PreviewCameraPlacement::halfFieldOfView(camera->yFov);
    const float distance = PreviewCameraPlacement::fitDistance(radius, h);
    // orthographicScale is set even when the camera uses perspective.
    camera->orthographicScale = static_cast<double>(PreviewCameraPlacement::orthographicScale(distance, h));

    // Squared length. A zero vector fails the test, and so does NaN because any comparison with
    // NaN is false, so both fall back to the preset direction.
    const float s = dot(viewDirection, viewDirection);
    const Float3 direction = s > 1e-8f ? viewDirection.normalized() : preset::viewDirection();

    auto node = Node::make(std::string(preset::cameraNodeName));
    node->setCamera(std::move(camera));
    node->setPosition(scenegraph::widen(center + direction * distance));
    node->lookAt(scenegraph::widen(center));
    return node;
}

std::shared_ptr<Node> makeThumbnailCameraNode(const Float3& center, float radius,
                                              const scenegraph::Size& renderSize) {
    namespace preset = PreviewThumbnailCameraPreset;
    auto camera = std::make_shared<scenegraph::Camera>();
    camera->usesOrthographicProjection = true;

    // The division is done in double and then narrowed. 0 / 0 gives NaN; width / 0 gives infinity,
    // which lands in the `aspect >= 1` branch.
    const float aspect = static_cast<float>(renderSize.width / renderSize.height);
    float scale;
    if (std::isnan(aspect)) {  // a 0 x 0 size: frame as for a square rather than give NaN
        scale = radius;
    } else if (aspect <= 0.001f) {
        scale = radius / 0.001f;
    } else if (aspect >= 1.0f) {
        scale = radius;
    } else {
        // In a portrait image the width is the narrow side. For example, 100 × 200 gives aspect
        // 0.5, so scale = 2 × radius.
        scale = radius / aspect;
    }
    camera->orthographicScale = static_cast<double>(preset::fitPadding * scale);

    // Radius 2 gives distance 8 and zFar 10 × 2 + 8 = 28, so the far plane lies 10 radii beyond
    // the centre.
    const float distance = preset::distanceMultiplier * radius;
    camera->zNear = preset::zNear;
    camera->zFar = static_cast<double>(preset::zFarRadiusMultiplier * radius + distance);

    auto node = Node::make();
    node->setCamera(std::move(camera));
    node->setPosition(scenegraph::widen(center + preset::viewDirection() * distance));
    node->lookAt(scenegraph::widen(center));
    return node;
}

}  // namespace orvalis::PreviewSceneCameraFactory
