// Fuzz target: a .gltf document (bytes) to an asset and then through the scene converter:
// meshes, materials with their images (data: URIs, buffer views), skins, morph targets,
// instancing and animations; the players are sampled across the animation's length.

#include <cstddef>
#include <cstdint>

#include "platform/gltf/AssetLoader.h"
#include "platform/gltf/SceneConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvalis;
    auto asset = gltf::AssetLoader::parse({data, size}, std::nullopt);
    if (!asset) return 0;
    gltf::SceneConverter converter(*asset);
    auto scene = converter.defaultScene();
    if (!scene) return 0;
    for (const auto& player : converter.animations()) {
        const auto& animation = *player->animation();
        for (const auto& channel : animation.channels) {
            for (double t : {-1.0, 0.0, animation.duration * 0.37, animation.duration, animation.duration + 1})
                (void)channel.sample(t);
        }
        scene->rootNode()->addAnimationPlayer(player, "fuzz");
        player->play();
        scene->applyAnimations(0);
        scene->applyAnimations(animation.duration * 0.5);
    }
    (void)scene->rootNode()->boundingBox();
    return 0;
}
