/*
 * Derives menu names for a scene's animation players and swaps the single looping animation under
 * a key of the root node.
 */
#include "scene-core/AnimationPlayback.h"

#include <limits>

#include "platform/foundation/TextTrim.h"

namespace orvalis::AnimationPlayback {

std::string displayName(std::string_view name, std::size_t index) {
    const std::string_view trimmed = TextTrim::trimmed(name);
    // Numbering starts at 1, so index 2 with a blank name shows as 'Animation 3'.
    if (trimmed.empty()) return "Animation " + std::to_string(index + 1);
    return std::string(trimmed);
}

std::vector<std::string> displayNames(const std::vector<std::shared_ptr<scenegraph::AnimationPlayer>>& players) {
    std::vector<std::string> names;
    names.reserve(players.size());
    for (std::size_t i = 0; i < players.size(); ++i)
        names.push_back(displayName(players[i] ? std::string_view(players[i]->name()) : std::string_view(), i));
    return names;
}

bool replace(scenegraph::Node& root, const std::string& key, const std::shared_ptr<scenegraph::AnimationPlayer>& player) {
    // The old animation is removed before the null check, so passing no player still clears the
    // key.
    root.removeAnimation(key, blendOutDuration);
    if (!player) return false;
    player->animation()->usesSceneTimeBase = false;
    player->animation()->repeatCount = std::numeric_limits<double>::max();  // for ever
    player->speed = 1;
    player->paused = false;
    root.addAnimationPlayer(player, key);
    player->play();
    return true;
}

}  // namespace orvalis::AnimationPlayback
