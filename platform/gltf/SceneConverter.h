#pragma once
// The scene converter: turns a loaded glTF asset into a scene graph and its animations.
//
//   SceneConverter converter(asset);
//   std::shared_ptr<scenegraph::Scene> scene = converter.defaultScene();  // none: failed
//   auto players = converter.animations();  // one named player per glTF animation
//
// What it makes:
// - The scene: the asset's default scene, else its first, else an empty scene; one node per
//   glTF node with its name and transform (matrix, or translation/rotation/scale), under
//   the scene's root node.
// - One geometry per mesh (shared by the nodes that use it) with one element per primitive
//   (every primitive mode); materials as MaterialConverter.h describes; images decoded
//   only when a material uses them, several at once (TextureImageDecoder.h). An image that
//   cannot be decoded is logged and leaves its material's factors in place.
// - Cameras: perspective with yfov in degrees as the vertical field of view, znear, zfar
//   (none, i.e. infinite: znear × kInfiniteFarRatio); orthographic with ymag as the
//   orthographic scale (half the visible height). The aspect ratio (perspective
//   aspectRatio, orthographic xmag) is left to the view that shows the camera.
// - KHR_lights_punctual: colour, range, cone half-angles in degrees; the intensity in the
//   scene graph's unit (1000 is the neutral strength, see lightIntensity below).
// - Skins as skinners (joints, inverse bind matrices, skeleton); morph targets as morphers
//   with the node's weights, else the mesh's, else zeros; EXT_mesh_gpu_instancing as the
//   node's instance transforms.
// - Each glTF animation as one animation player (not playing) named after it (empty when
//   the document gives no name, so that callers can number it), over translation,
//   rotation, scale and morph weights with STEP, LINEAR (rotations slerped) or
//   CUBICSPLINE keys. Channels aimed at nodes outside the converted scene are left out.
//
// The asset is read during construction only. Construct on any thread; the results belong
// to the caller's thread once taken (they are handed over whole). The asset's cancellation
// (its limits), raised meanwhile, stops the conversion before its next node or animation:
// no scene, and the cancellation error.

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/gltf/Asset.h"
#include "platform/scenegraph/AnimationPlayer.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::gltf {

class SceneConverter {
public:
    // A camera without a far plane gets one this many times its near distance away.
    static constexpr double kInfiniteFarRatio = 1e6;

    explicit SceneConverter(const Asset& asset);

    // The converted scene, or none when the asset's data could not be read (see error()).
    std::shared_ptr<scenegraph::Scene> defaultScene() const { return scene_; }
    // One player per glTF animation, in the asset's order; empty without a scene.
    const std::vector<std::shared_ptr<scenegraph::AnimationPlayer>>& animations() const { return animations_; }
    // Why there is no scene.
    const std::optional<Error>& error() const { return error_; }

    // glTF light intensity (lux for directional lights, candela for point and spot lights)
    // in the scene graph's unit, where a light contributes colour × intensity / 1000:
    // directional: lux × 1000, so that 1 lux is the neutral strength that lights a white
    // surface facing it fully; point and spot: candela × 1000 / 4π, the illuminance the
    // light gives at √(4π) ≈ 3.5 units (the renderer applies no inverse-square falloff,
    // so one distance has to stand for all; this keeps the tens of candela that exported
    // scenes place a few units away at a few times the neutral strength).
    static double lightIntensity(LightType type, double gltfIntensity);

private:
    std::shared_ptr<scenegraph::Scene> scene_;
    std::vector<std::shared_ptr<scenegraph::AnimationPlayer>> animations_;
    std::optional<Error> error_;
};

}  // namespace orvalis::gltf
