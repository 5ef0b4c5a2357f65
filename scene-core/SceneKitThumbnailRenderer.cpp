/*
 * Renders one thumbnail. The framing comes from axisNode's own box with a diagonal radius. The
 * thumbnail camera and three lights are added to the scene root, and one snapshot is taken through
 * a Renderer. The renderer's scene and point of view are cleared before returning.
 */
#include "scene-core/SceneKitThumbnailRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Device.h"
#include "platform/render/Renderer.h"
#include "platform/scenegraph/Light.h"
#include "scene-core/PreviewSceneCameraFactory.h"

namespace orvalis {
namespace {

// A white light of the given type and intensity, on a new node with no parent.
std::shared_ptr<scenegraph::Node> makeLightNode(scenegraph::LightType type, double intensity) {
    auto light = std::make_shared<scenegraph::Light>();
    light->type = type;
    light->color = {1, 1, 1};
    light->intensity = intensity;
    auto node = scenegraph::Node::make();
    node->setLight(std::move(light));
    return node;
}

}  // namespace

std::optional<RasterImage> SceneKitThumbnailRenderer::renderScene(const std::shared_ptr<scenegraph::Scene>& scene,
                                                                  const std::shared_ptr<scenegraph::Node>& axisNode,
                                                                  const std::shared_ptr<scenegraph::Node>&,
                                                                  const scenegraph::Size& renderSize,
                                                                  render::AntialiasingMode antialiasingMode) const {
    const auto& root = scene->rootNode();
    const PreviewSceneBounds bounds = PreviewSceneCameraFactory::axisAlignedThumbnailBounds(*axisNode);
    auto camera = PreviewSceneCameraFactory::makeThumbnailCameraNode(bounds.center, bounds.radius, renderSize);
    (void)root->addChild(camera);

    float largest = std::max({bounds.extents.x, bounds.extents.y, bounds.extents.z});
    // `!(largest > 0)` catches both zero and NaN; the lights are then placed at distance 100.
    if (!(largest > 0)) largest = 100;
    const scenegraph::Vec3 center = scenegraph::widen(bounds.center);

    (void)root->addChild(makeLightNode(scenegraph::LightType::Ambient, 300));
    auto key = makeLightNode(scenegraph::LightType::Directional, 700);
    // The key light sits at (+l, +l, +l) and the fill at (−l, +l, −l): both are above the model,
    // on opposite sides of it.
    key->setPosition({largest, largest, largest});
    key->lookAt(center);
    (void)root->addChild(key);
    auto fill = makeLightNode(scenegraph::LightType::Directional, 300);
    fill->setPosition({-largest, largest, -largest});
    fill->lookAt(center);
    (void)root->addChild(fill);

    auto device = render::Device::systemDefault();
    // The camera and lights are already in the scene and stay there even when nothing is rendered.
    if (!device) return std::nullopt;

    render::Renderer renderer(device);
    renderer.setScene(scene);
    renderer.setPointOfView(camera);
    renderer.setAutoenablesDefaultLighting(false);
    renderer.setJitteringEnabled(false);
    // Sizes are rounded and negatives are clamped to zero: 99.6 becomes 100, and −3 becomes 0.
    const auto width = static_cast<std::uint32_t>(std::max(0.0, std::round(renderSize.width)));
    const auto height = static_cast<std::uint32_t>(std::max(0.0, std::round(renderSize.height)));
    auto snapshot = renderer.snapshot(0, width, height, antialiasingMode);
    renderer.setScene(nullptr);
    renderer.setPointOfView(nullptr);
    if (!snapshot) return std::nullopt;
    return std::move(*snapshot);
}

}  // namespace orvalis
