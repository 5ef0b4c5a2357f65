/*
 * Turns a scene graph into a Frame for one render. gather walks the tree depth first from the
 * root, skipping hidden subtrees, and appends lights, camera nodes and one draw per geometry
 * element into the frame and the lists it is given. buildFrame then picks the viewpoint: the node
 * it was given, else the first camera met in that walk, else a fallback camera that frames the
 * bounds of the draws. From it come the view, projection and camera position, and a white
 * headlight is added when asked for and the scene has no light at all.
 */
#include "platform/render/internal/FrameBuilder.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvalis::render {
namespace {

using scenegraph::Mat4;
using scenegraph::Node;
using scenegraph::Vec3;

constexpr double kPi = 3.14159265358979323846;

Vec3 axisOf(const Mat4& world, const Vec3& local) { return world.transformVector(local).normalized(); }

struct CameraPlacement {
    Mat4 world;
    scenegraph::Camera camera;
};

// The camera used when the scene names none: on +z of the middle of what is drawn, far
// enough for its bounding sphere to fit the default field of view.
CameraPlacement fallbackCamera(const Frame& frame) {
    // Bounds are united over every placement of every draw; a draw without bounds is skipped, and
    // one without instances counts once at its model matrix.
    std::optional<scenegraph::BoundingBox> drawn;
    for (const FrameDraw& draw : frame.draws) {
        scenegraph::BoundingBox local;
        if (!draw.geometry->boundingBox(local)) continue;
        std::vector<Mat4> placements = draw.instances;
        if (placements.empty()) placements.push_back(Mat4::identity());
        for (const Mat4& instance : placements) scenegraph::unite(drawn, local.transformed(draw.model * instance));
    }
    CameraPlacement placement;
    const Vec3 center = drawn ? (drawn->min + drawn->max) * 0.5 : Vec3{};
    double radius = drawn ? (drawn->max - drawn->min).length() * 0.5 : 1.0;
    // A zero, NaN or infinite radius falls back to 1, so the distance stays finite and positive.
    if (!(radius > 0) || !std::isfinite(radius)) radius = 1.0;
    // Example with a yFov of 60 and radius 1: the distance is 1 / sin 30° = 2, zNear max(2 - 1.5,
    // 0.02) = 0.5 and zFar 3.5, so the whole sphere lies between the planes. With nothing drawn it
    // frames the unit sphere at the origin.
    const double distance = radius / std::sin(placement.camera.yFov * 0.5 * kPi / 180.0);
    placement.world = Mat4::translation(center + Vec3{0, 0, distance});
    placement.camera.zNear = std::max(distance - radius * 1.5, distance * 0.01);
    placement.camera.zFar = distance + radius * 1.5;
    return placement;
}

// A hidden node hides its whole subtree; each node's world transform is its parent's times its
// presentation transform and is passed down to its children.
void gather(const Node& node, const Mat4& parentWorld, Frame& frame, std::vector<const Node*>& cameras,
            std::size_t& ambientLights) {
    if (node.isHidden()) return;
    const Mat4 world = parentWorld * node.presentationTransform();

    if (const auto& light = node.light()) {
        // Radiance is colour times intensity / 1000: an intensity of 1000 gives the colour
        // unchanged.
        const Vec3 radiance = light->color * (light->intensity / 1000.0);
        if (light->type == scenegraph::LightType::Ambient) {
            frame.ambient = frame.ambient + radiance;
            // Ambient lights are counted as well as summed, since a black ambient light adds
            // nothing yet still counts as scene light in buildFrame.
            ++ambientLights;
        } else {
            FrameLight out;
            out.radiance = radiance;
            out.position = world.translationPart();
            // Every non-ambient light points along its node's local -z.
            out.direction = axisOf(world, {0, 0, -1});
            // A light with no range is stored with range 0.
            out.range = light->range.value_or(0.0);
            if (light->type == scenegraph::LightType::Directional) {
                out.type = FrameLightType::Directional;
            } else if (light->type == scenegraph::LightType::Spot) {
                out.type = FrameLightType::Spot;
                // Angles are clamped so that 0 <= inner <= outer <= 90 degrees: inner 50 with
                // outer 40 becomes 40 and 40. The cosines are stored, so cosInner is never below
                // cosOuter.
                const double outer = std::clamp(light->spotOuterAngle, 0.0, 90.0);
                const double inner = std::clamp(light->spotInnerAngle, 0.0, outer);
                out.cosOuter = std::cos(outer * kPi / 180.0);
                out.cosInner = std::cos(inner * kPi / 180.0);
            } else {
                out.type = FrameLightType::Point;
            }
            frame.lights.push_back(out);
        }
    }
    // Cameras are listed in walk order, a parent before its children.
    if (node.camera()) cameras.push_back(&node);

    if (const auto& geometry = node.geometry()) {
        const auto& skinner = node.skinner();
        const auto& morpher = node.morpher();
        std::vector<Mat4> joints;
        // Joint matrices are computed once per node and copied into each skinned draw.
        if (skinner && !skinner->joints.empty()) joints = skinner->jointMatrices();
        for (std::size_t i = 0; i < geometry->elements.size(); ++i) {
            const auto& element = geometry->elements[i];
            FrameDraw draw;
            draw.node = &node;
            draw.geometry = geometry.get();
            draw.element = i;
            draw.instances = node.instanceTransforms();
            // Morph targets are matched to elements by index; an element past the end of the list,
            // or with no targets, is not morphed.
            draw.morphed = morpher && i < morpher->targets.size() && !morpher->targets[i].empty();
            // A draw is skinned only when the node has joints and the element has both joint
            // indices and weights; such a draw keeps its default model matrix.
            draw.skinned = !joints.empty() && !element.joints.empty() && !element.weights.empty();
            if (draw.skinned) {
                draw.jointMatrices = joints;  // the joints place the vertices in world space
            } else {
                draw.model = world;
            }
            frame.draws.push_back(std::move(draw));
        }
    }
    for (const auto& child : node.children()) gather(*child, world, frame, cameras, ambientLights);
}

}  // namespace

// Bad inputs are replaced rather than refused: a non-positive or non-finite aspect becomes 1,
// zNear 0.001, and a far plane not beyond the near one becomes 1000 times it. Both branches map
// depth from -zNear to -zFar onto -1 to 1.
Mat4 projectionMatrix(const scenegraph::Camera& camera, double aspect) {
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    double zNear = camera.zNear;
    double zFar = camera.zFar;
    if (!(zNear > 0) || !std::isfinite(zNear)) zNear = 0.001;
    if (!(zFar > zNear) || !std::isfinite(zFar)) zFar = zNear * 1000;
    Mat4 p;
    p.m.fill(0);
    if (camera.usesOrthographicProjection) {
        double scale = camera.orthographicScale;
        if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
        // The orthographic scale is half the visible height: scale 2 at aspect 1.5 shows x from -3
        // to 3 and y from -2 to 2.
        p.at(0, 0) = 1.0 / (scale * aspect);
        p.at(1, 1) = 1.0 / scale;
        p.at(2, 2) = -2.0 / (zFar - zNear);
        p.at(2, 3) = -(zFar + zNear) / (zFar - zNear);
        p.at(3, 3) = 1;
    } else {
        double fov = camera.yFov;
        // A field of view outside (0, 180) degrees becomes 60.
        if (!(fov > 0 && fov < 180)) fov = 60;
        // Example: a fov of 90 gives f = 1, and aspect 2 gives 0.5 in the first entry. With zNear
        // 1 and zFar 3 the depth entries are -2 and -3, so a point at z = -1 lands at depth -1.
        const double f = 1.0 / std::tan(fov * 0.5 * kPi / 180.0);
        p.at(0, 0) = f / aspect;
        p.at(1, 1) = f;
        p.at(2, 2) = (zFar + zNear) / (zNear - zFar);
        p.at(2, 3) = 2.0 * zFar * zNear / (zNear - zFar);
        p.at(3, 2) = -1;
    }
    return p;
}

Frame buildFrame(const scenegraph::Scene& scene, const Node* pointOfView, bool automaticDefaultLighting,
                 double aspect) {
    Frame frame;
    frame.background = scene.background;
    std::vector<const Node*> cameras;
    std::size_t ambientLights = 0;
    if (const auto& root = scene.rootNode()) {
        gather(*root, Mat4::identity(), frame, cameras, ambientLights);
    }

    CameraPlacement placement;
    // A given point of view wins, else the first camera found; a point of view without a camera
    // keeps the default camera at that node's placement.
    if (!pointOfView && !cameras.empty()) pointOfView = cameras.front();
    if (pointOfView) {
        placement.world = pointOfView->presentationWorldTransform();
        if (pointOfView->camera()) placement.camera = *pointOfView->camera();
    } else {
        placement = fallbackCamera(frame);
    }
    // The view matrix undoes the camera's world placement.
    frame.view = placement.world.inverse();
    frame.projection = projectionMatrix(placement.camera, aspect);
    frame.cameraPosition = placement.world.translationPart();

    // The headlight is added only when default lighting is asked for and the scene has no light of
    // any kind, ambient included; it is white and shines along the camera's -z from its position.
    const bool sceneHasLight = !frame.lights.empty() || ambientLights > 0;
    if (automaticDefaultLighting && !sceneHasLight) {
        FrameLight headlight;
        headlight.type = FrameLightType::Directional;
        headlight.radiance = {1, 1, 1};
        headlight.position = frame.cameraPosition;
        headlight.direction = axisOf(placement.world, {0, 0, -1});
        frame.lights.push_back(headlight);
    }
    return frame;
}

}  // namespace orvalis::render
