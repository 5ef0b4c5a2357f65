/*
 * Keeps a player's play state and clock. `advance` turns scene times into elapsed seconds, and
 * `animationTime` maps elapsed to a position within one run, ending once all repeats are done.
 * `play` resets the clock, so the next `advance` starts at time 0.
 */
#include "platform/scenegraph/AnimationPlayer.h"

#include <cmath>

namespace orvalis::scenegraph {

AnimationPlayer::AnimationPlayer(std::shared_ptr<Animation> animation)
    : animation_(animation ? std::move(animation) : std::make_shared<Animation>()) {}

const std::string& AnimationPlayer::name() const { return animation_->name; }

void AnimationPlayer::play() {
    playing_ = true;
    elapsed_ = 0;
    lastTime_.reset();
}

void AnimationPlayer::stop() {
    playing_ = false;
    lastTime_.reset();
}

void AnimationPlayer::advance(double time, bool scenePaused) {
    if (!playing_) return;
    const bool holding = paused || scenePaused;
    if (animation_->usesSceneTimeBase) {
        // On the scene time base, elapsed is set from the scene time rather than accumulated;
        // while paused, it keeps its last value.
        if (!holding) elapsed_ = time * speed;
        return;
    }
    if (!lastTime_) {  // the first evaluation after play is time 0 of the player's clock
        lastTime_ = time;
        return;
    }
    const double delta = time - *lastTime_;
    lastTime_ = time;
    // A negative or NaN delta is skipped, so the clock never runs backwards when the scene time
    // goes back.
    if (holding || !(delta > 0)) return;
    elapsed_ += delta * speed;
    // A negative speed could push elapsed below zero; it is clamped to 0 instead.
    if (!(elapsed_ > 0)) elapsed_ = 0;
}

std::optional<double> AnimationPlayer::animationTime() const {
    if (!playing_) return std::nullopt;
    const double duration = animation_->duration;
    if (!(duration > 0)) return 0.0;  // a single pose: shown while playing
    const double runs = animation_->repeatCount > 0 ? animation_->repeatCount : 1.0;
    const double total = runs * duration;  // infinite for repeatForever: never ends
    // For example, with a duration of 2 and repeatCount 1.5, total is 3: an elapsed of 3.5 ends
    // the player, while 2.5 gives a time of 0.5.
    if (std::isfinite(total) && elapsed_ >= total) return std::nullopt;
    const double t = std::fmod(elapsed_ < 0 ? 0.0 : elapsed_, duration);
    return t;
}

}  // namespace orvalis::scenegraph
