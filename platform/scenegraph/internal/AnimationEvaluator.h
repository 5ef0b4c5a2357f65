#pragma once
// Internal: applies animation players to the nodes they drive. Scene::applyAnimations is
// the public door. Used on the thread that owns the scene.

namespace orvalis::scenegraph {

class Scene;
class Node;
class AnimationPlayer;

class AnimationEvaluator {
public:
    static void apply(Scene& scene, double time);
    // Whether a player under `root` (the root included) moves with time; see Scene::isAnimating.
    static bool isAnimating(const Node& root);

private:
    static void clear(Node& node);
    static void applyPlayer(const AnimationPlayer& player, double weight);
};

}  // namespace orvalis::scenegraph
