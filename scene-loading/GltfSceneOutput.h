#pragma once
// The result of a successful scene load: the converted scene and the asset's named
// animation players, in the converter's order. The caller takes both over; they are used on
// one thread at a time from then on.

#include <memory>
#include <vector>

#include "platform/scenegraph/AnimationPlayer.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis {

struct GltfSceneOutput {
    std::shared_ptr<scenegraph::Scene> scene;  // never null
    std::vector<std::shared_ptr<scenegraph::AnimationPlayer>> animations;
};

}  // namespace orvalis
