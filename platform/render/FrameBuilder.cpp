#include "platform/render/internal/FrameBuilder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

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
    if (!(radius > 0) || !std::isfinite(radius)) radius = 1.0;
    const double distance = radius / std::sin(placement.camera.yFov * 0.5 * kPi / 180.0);
    placement.world = Mat4::translation(center + Vec3{0, 0, distance});
    placement.camera.zNear = std::max(distance - radius * 1.5, distance * 0.01);
    placement.camera.zFar = distance + radius * 1.5;
    return placement;
}

// What one node adds to the frame; `world` is its presentation world transform.
void gatherNode(const Node& node, const Mat4& world, Frame& frame, std::vector<const Node*>& cameras,
                std::size_t& ambientLights) {

    if (const auto& light = node.light()) {
        const Vec3 radiance = light->color * (light->intensity / 1000.0);
        if (light->type == scenegraph::LightType::Ambient) {
            frame.ambient = frame.ambient + radiance;
            ++ambientLights;
        } else {
            FrameLight out;
            out.radiance = radiance;
            out.position = world.translationPart();
            out.direction = axisOf(world, {0, 0, -1});
            out.range = light->range.value_or(0.0);
            if (light->type == scenegraph::LightType::Directional) {
                out.type = FrameLightType::Directional;
            } else if (light->type == scenegraph::LightType::Spot) {
                out.type = FrameLightType::Spot;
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
    if (node.camera()) cameras.push_back(&node);

    if (const auto& geometry = node.geometry()) {
        const auto& skinner = node.skinner();
        const auto& morpher = node.morpher();
        std::vector<Mat4> joints;
        if (skinner && !skinner->joints.empty()) joints = skinner->jointMatrices();
        for (std::size_t i = 0; i < geometry->elements.size(); ++i) {
            const auto& element = geometry->elements[i];
            FrameDraw draw;
            draw.node = &node;
            draw.geometry = geometry.get();
            draw.element = i;
            draw.instances = node.instanceTransforms();
            draw.morphed = morpher && i < morpher->targets.size() && !morpher->targets[i].empty();
            draw.skinned = !joints.empty() && !element.joints.empty() && !element.weights.empty();
            if (draw.skinned) {
                draw.jointMatrices = joints;  // the joints place the vertices in world space
            } else {
                draw.model = world;
            }
            frame.draws.push_back(std::move(draw));
        }
    }
}

// Every visible node, depth first, parents before children, with an explicit stack: a
// scene graph may be deeper than any call stack. A hidden node hides its subtree.
void gather(const Node& root, Frame& frame, std::vector<const Node*>& cameras, std::size_t& ambientLights) {
    struct Pending {
        const Node* node;
        Mat4 parentWorld;
    };
    std::vector<Pending> stack{{&root, Mat4::identity()}};
    while (!stack.empty()) {
        const Pending next = std::move(stack.back());
        stack.pop_back();
        if (next.node->isHidden()) continue;
        const Mat4 world = next.parentWorld * next.node->presentationTransform();
        gatherNode(*next.node, world, frame, cameras, ambientLights);
        const auto& children = next.node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({it->get(), world});
    }
}

}  // namespace

std::uint64_t drawnPrimitiveCount(const Frame& frame) {
    std::uint64_t total = 0;
    for (const FrameDraw& draw : frame.draws) {
        const scenegraph::GeometryElement& element = draw.geometry->elements[draw.element];
        const std::uint64_t n = element.indices.empty() ? element.vertexCount() : element.indices.size();
        std::uint64_t primitives = 0;
        switch (element.mode) {
        case scenegraph::PrimitiveMode::Points: primitives = n; break;
        case scenegraph::PrimitiveMode::Lines: primitives = n / 2; break;
        case scenegraph::PrimitiveMode::LineLoop: primitives = n; break;
        case scenegraph::PrimitiveMode::LineStrip: primitives = n > 0 ? n - 1 : 0; break;
        case scenegraph::PrimitiveMode::Triangles: primitives = n / 3; break;
        case scenegraph::PrimitiveMode::TriangleStrip:
        case scenegraph::PrimitiveMode::TriangleFan: primitives = n > 2 ? n - 2 : 0; break;
        }
        const std::uint64_t instances = draw.instances.empty() ? 1 : draw.instances.size();
        // Saturates rather than wraps: the caller compares with a limit.
        std::uint64_t product = 0;
        if (__builtin_mul_overflow(primitives, instances, &product) || __builtin_add_overflow(total, product, &total))
            return UINT64_MAX;
    }
    return total;
}

double drawnCoverage(const Frame& frame) {
    const Mat4 viewProjection = frame.projection * frame.view;
    // A geometry's box once, however many elements (draws) it has.
    std::unordered_map<const scenegraph::Geometry*, std::optional<scenegraph::BoundingBox>> boxes;
    double total = 0;
    for (const FrameDraw& draw : frame.draws) {
        auto [found, added] = boxes.try_emplace(draw.geometry);
        if (added) {
            scenegraph::BoundingBox measured;
            if (draw.geometry->boundingBox(measured)) found->second = measured;
        }
        const std::size_t instances = draw.instances.empty() ? 1 : draw.instances.size();
        if (draw.skinned || !found->second) {
            total += static_cast<double>(instances);
            continue;
        }
        const scenegraph::BoundingBox& box = *found->second;
        const Mat4 toClip = viewProjection * draw.model;
        for (std::size_t i = 0; i < instances; ++i) {
            const Mat4 m = draw.instances.empty() ? toClip : toClip * draw.instances[i];
            double loX = 1, loY = 1, hiX = -1, hiY = -1;
            int behind = 0;
            bool finite = true;
            for (int c = 0; c < 8; ++c) {
                const Vec3 p = box.corner(c);
                const double x = m.at(0, 0) * p.x + m.at(0, 1) * p.y + m.at(0, 2) * p.z + m.at(0, 3);
                const double y = m.at(1, 0) * p.x + m.at(1, 1) * p.y + m.at(1, 2) * p.z + m.at(1, 3);
                const double w = m.at(3, 0) * p.x + m.at(3, 1) * p.y + m.at(3, 2) * p.z + m.at(3, 3);
                finite = finite && std::isfinite(x) && std::isfinite(y) && std::isfinite(w);
                if (!(w > 1e-9)) {
                    ++behind;
                    continue;
                }
                loX = std::min(loX, x / w), hiX = std::max(hiX, x / w);
                loY = std::min(loY, y / w), hiY = std::max(hiY, y / w);
            }
            if (behind == 8 && finite) continue;  // wholly behind the camera: nothing to fill
            if (behind > 0 || !finite) {
                total += 1;  // reaching behind the camera, or not finite: the whole picture
                continue;
            }
            const double width = std::clamp(hiX, -1.0, 1.0) - std::clamp(loX, -1.0, 1.0);
            const double height = std::clamp(hiY, -1.0, 1.0) - std::clamp(loY, -1.0, 1.0);
            if (width > 0 && height > 0) total += width * height / 4;
        }
    }
    return total;
}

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
        p.at(0, 0) = 1.0 / (scale * aspect);
        p.at(1, 1) = 1.0 / scale;
        p.at(2, 2) = -2.0 / (zFar - zNear);
        p.at(2, 3) = -(zFar + zNear) / (zFar - zNear);
        p.at(3, 3) = 1;
    } else {
        double fov = camera.yFov;
        if (!(fov > 0 && fov < 180)) fov = 60;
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
        gather(*root, frame, cameras, ambientLights);
    }

    CameraPlacement placement;
    if (!pointOfView && !cameras.empty()) pointOfView = cameras.front();
    if (pointOfView) {
        placement.world = pointOfView->presentationWorldTransform();
        if (pointOfView->camera()) placement.camera = *pointOfView->camera();
    } else {
        placement = fallbackCamera(frame);
    }
    frame.view = placement.world.inverse();
    frame.projection = projectionMatrix(placement.camera, aspect);
    frame.cameraPosition = placement.world.translationPart();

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
