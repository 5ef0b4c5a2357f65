#pragma once
// Plays one animation on the scene it is added to (Node::addAnimationPlayer): its own
// speed, pause and start. The scene's time drives it (Scene::applyAnimations). Used on one
// thread at a time (the thread that owns its scene).

#include <memory>
#include <optional>
#include <string>

#include "platform/scenegraph/Animation.h"

namespace orvalis::scenegraph {

class AnimationPlayer {
public:
    explicit AnimationPlayer(std::shared_ptr<Animation> animation);

    // The animation is shared with every copy of the player; its flags may be changed.
    const std::shared_ptr<Animation>& animation() const { return animation_; }
    const std::string& name() const;

    // 1 is real time; 2 twice as fast.
    double speed = 1;
    // A paused player holds its pose and its clock.
    bool paused = false;

    // Starts from the beginning: the first evaluation after play is the animation's time 0
    // (or the scene's time, for an animation on the scene time base).
    void play();
    void stop();
    bool isPlaying() const { return playing_; }

    // Advances the player's clock to the scene time `time`; a clock does not run backwards
    // and does not run while the player or `scenePaused` is paused.
    void advance(double time, bool scenePaused);
    // The time inside the animation's run at the last advance; none when the player is not
    // playing or has played all its repeats.
    std::optional<double> animationTime() const;
    // Seconds played since `play` (scaled by speed), or the scene time for the scene time base.
    double elapsed() const { return elapsed_; }

private:
    std::shared_ptr<Animation> animation_;
    bool playing_ = false;
    double elapsed_ = 0;
    std::optional<double> lastTime_;
};

}  // namespace orvalis::scenegraph
