#pragma once
// The scene graph of the previewers (namespace orvalis::scenegraph, target
// orvalis::scenegraph). Its types:
//   Scene            a root node, a paused flag, the scene's time and an optional background
//   Node             transform, hierarchy, attachments, bounding box, look-at, animation keys
//   Camera, Light    what a node can see with or shine with
//   Geometry         elements (one per glTF primitive) with vertex sources and materials
//   Material         physically based metallic-roughness, texture slots, alpha, extensions
//   Skinner, Morpher skins and morph targets of a node's geometry
//   Animation, AnimationPlayer   keyframe animations and their playback
//   Transaction      groups changes; its completion runs on the main queue
//   Vec2/Vec3/Vec4, Float3, Quat, Mat4, BoundingBox   double-precision math values
// Conventions: right-handed, y up; a camera looks along its node's -z; positions and
// transforms are double precision.
//
// Scene: shared-owned and compared by identity. Used on one thread at a time; a scene that
// is shown is touched only on the main queue.

#include <memory>
#include <optional>

#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Vector.h"

namespace orvalis::scenegraph {

class Scene {
public:
    Scene();

    const std::shared_ptr<Node>& rootNode() const { return root_; }

    // A paused scene stands still: applyAnimations holds every player's clock.
    bool isPaused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }

    // The scene's own time in seconds, as last given to applyAnimations.
    double time() const { return time_; }

    // Linear RGBA; none draws a transparent background.
    std::optional<Vec4> background;

    // Moves the scene to `time` and gives every node under the root its presentation values:
    // each node's animation players, in the order they were added (players fading out after
    // removal first), advanced to `time` and applied to their targets. Nodes no running
    // player drives show their own values.
    void applyAnimations(double time);

    // Whether a later time would show something else: the scene is not paused and a player
    // under the root is playing, not paused, at a non-zero speed, with a run of some length
    // left (as of its last advance), or a removed player is still fading out. A view needs
    // new frames only while this holds.
    bool isAnimating() const;

private:
    std::shared_ptr<Node> root_;
    bool paused_ = false;
    double time_ = 0;
};

}  // namespace orvalis::scenegraph
