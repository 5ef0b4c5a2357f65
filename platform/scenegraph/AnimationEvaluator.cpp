/*
 * Writes animation poses into the nodes' animated values each frame. `apply` first clears those
 * values across the whole tree in one walk. A second walk then, per node, advances its fading-out
 * players and applies each with its remaining weight, and after that advances its playing players
 * and applies them at full weight. `applyPlayer` blends from each target's presentation value read
 * at the moment of the call, so the order of calls decides which player wins. `isAnimating`
 * reports whether anything in the tree would still change.
 */
#include "platform/scenegraph/internal/AnimationEvaluator.h"

#include <algorithm>

#include "platform/scenegraph/Scene.h"

namespace orvalis::scenegraph {

void AnimationEvaluator::clear(Node& node) {
    node.animatedPosition_.reset();
    node.animatedOrientation_.reset();
    node.animatedScale_.reset();
    if (node.morpher_) node.morpher_->animatedWeights_.reset();
}

// Mixes the player's pose into its targets' presentation values: weight 1 replaces them,
// less blends from what they show now towards the pose.
void AnimationEvaluator::applyPlayer(const AnimationPlayer& player, double weight) {
    // No time means the player is stopped or has played all its repeats, so its targets are left
    // untouched.
    const std::optional<double> time = player.animationTime();
    if (!time) return;
    for (const AnimationChannel& channel : player.animation()->channels) {
        const std::shared_ptr<Node> target = channel.target.lock();
        // A target node that no longer exists is skipped.
        if (!target) continue;
        const std::vector<double> v = channel.sample(*time);
        if (v.empty()) continue;
        switch (channel.path) {
        case AnimationPath::Translation:
            if (v.size() >= 3) {
                target->animatedPosition_ = lerp(target->presentationPosition(), Vec3{v[0], v[1], v[2]}, weight);
            }
            break;
        case AnimationPath::Scale:
            if (v.size() >= 3) {
                target->animatedScale_ = lerp(target->presentationScale(), Vec3{v[0], v[1], v[2]}, weight);
            }
            break;
        case AnimationPath::Rotation:
            if (v.size() >= 4) {
                const Quat pose{v[0], v[1], v[2], v[3]};
                target->animatedOrientation_ =
                    weight >= 1 ? pose : slerp(target->presentationOrientation().normalized(), pose, weight);
            }
            break;
        case AnimationPath::Weights: {
            Morpher* morpher = target->morpher_.get();
            if (!morpher) break;
            std::vector<double> weights = morpher->presentationWeights();
            // If there are fewer current weights than sampled ones, the missing ones start from 0.
            // For example, 2 current weights and 3 sampled ones: the third blends up from 0.
            // Current weights beyond the sampled count are kept unchanged.
            if (weights.size() < v.size()) weights.resize(v.size(), 0.0);
            // For example, with weight 0.5, a current value of 0.2 and a sampled value of 1.0, the
            // result is 0.6.
            for (std::size_t i = 0; i < v.size(); ++i) weights[i] += (v[i] - weights[i]) * weight;
            morpher->animatedWeights_ = std::move(weights);
            break;
        }
        }
    }
}

bool AnimationEvaluator::isAnimating(const Node& root) {
    const auto moves = [](const AnimationPlayer& player) {
        const Animation& animation = *player.animation();
        return player.isPlaying() && !player.paused && player.speed != 0 && animation.duration > 0 &&
               !animation.channels.empty() && player.animationTime().has_value();
    };
    bool animating = false;
    root.walk([&](const Node& node) {
        // Once a moving player has been found, the remaining nodes are still visited but do no
        // work.
        if (animating) return;
        // A player that is still fading out counts as animating whatever its own state.
        if (!node.fading_.empty()) animating = true;
        for (const Node::KeyedPlayer& entry : node.players_)
            if (entry.player && moves(*entry.player)) animating = true;
    });
    return animating;
}

void AnimationEvaluator::apply(Scene& scene, double time) {
    Node& root = *scene.rootNode();
    const bool paused = scene.isPaused();
    // Clearing happens in a separate walk before any player is applied, so no value from the
    // previous frame survives, including values from players removed since then.
    root.walk([](Node& node) { clear(node); });
    root.walk([&](Node& node) {
        // Players fading out after removal go first, so that the ones playing win.
        for (Node::FadingPlayer& fading : node.fading_) {
            fading.player.advance(time, paused);
            // Fade time accumulates only while the scene is not paused and time moves forward. The
            // first frame only records lastTime.
            if (fading.lastTime && !paused && time > *fading.lastTime) fading.faded += time - *fading.lastTime;
            fading.lastTime = time;
        }
        // Entries are erased before they are applied, so each applied weight is above 0. A fading
        // duration of 0 or less removes the entry in the same frame.
        std::erase_if(node.fading_, [](const Node::FadingPlayer& f) { return f.faded >= f.duration; });
        for (const Node::FadingPlayer& fading : node.fading_) {
            // For example, a fade duration of 0.5 with 0.2 faded gives a weight of 0.6.
            applyPlayer(fading.player, 1.0 - fading.faded / fading.duration);
        }
        for (const Node::KeyedPlayer& entry : node.players_) {
            // Playing players come after the fading ones, so at full weight they override whatever
            // the fading players wrote.
            entry.player->advance(time, paused);
            applyPlayer(*entry.player, 1.0);
        }
    });
}

}  // namespace orvalis::scenegraph
