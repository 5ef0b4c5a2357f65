#pragma once
// Playing a scene's animations the one way the viewer and the preview both do: the name a
// menu shows for each, and one animation at a time, repeating for ever, under one key of
// the scene's root node. Main thread (the thread that shows the scene).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scenegraph/AnimationPlayer.h"
#include "platform/scenegraph/Node.h"

namespace orvalis::AnimationPlayback {

// How long the animation that gives way blends out, in seconds.
inline constexpr double blendOutDuration = 0.1;

// The name shown for animation `index` whose own name is `name`: the name without
// surrounding white space and line breaks, or "Animation <index + 1>" when that is empty.
std::string displayName(std::string_view name, std::size_t index);
// One display name per player, in order; a missing player counts as unnamed.
std::vector<std::string> displayNames(const std::vector<std::shared_ptr<scenegraph::AnimationPlayer>>& players);

// Takes what plays under `key` off `root` (blending it out) and starts `player` there for
// ever: its animation on its own clock, repeated for ever, at speed 1, not paused. A
// missing player only takes the old one off; returns whether a player started.
bool replace(scenegraph::Node& root, const std::string& key, const std::shared_ptr<scenegraph::AnimationPlayer>& player);

}  // namespace orvalis::AnimationPlayback
