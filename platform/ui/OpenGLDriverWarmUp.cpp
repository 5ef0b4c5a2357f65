#include "platform/ui/OpenGLDriverWarmUp.h"

#include <memory>

#include "platform/render/Device.h"
#include "platform/render/Renderer.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::ui {
namespace {

// One lit triangle facing the default camera: drawing it compiles and runs the scene program,
// which brings up everything a window's first frame needs of the driver.
std::shared_ptr<scenegraph::Scene> triangleScene() {
    scenegraph::GeometryElement element;
    element.positions = {3, {-1, -1, 0, 1, -1, 0, 0, 1, 0}};
    element.normals = {3, {0, 0, 1, 0, 0, 1, 0, 0, 1}};
    element.indices = {0, 1, 2};
    auto geometry = std::make_shared<scenegraph::Geometry>();
    geometry->elements.push_back(std::move(element));
    geometry->materials.push_back(std::make_shared<scenegraph::Material>());
    auto node = scenegraph::Node::make("triangle");
    node->setGeometry(std::move(geometry));
    auto scene = std::make_shared<scenegraph::Scene>();
    (void)scene->rootNode()->addChild(std::move(node));
    return scene;
}

void warmUp() {
    // Without an EGL device the window's context starts the driver itself, as before.
    const auto device = render::Device::systemDefault();
    if (!device) return;
    render::Renderer renderer(device);
    renderer.setScene(triangleScene());
    renderer.setAutoenablesDefaultLighting(true);
    // The picture is not needed; a failure only means the window does the work later.
    (void)renderer.snapshot(0, 1, 1, render::AntialiasingMode::None);
}

}  // namespace

OpenGLDriverWarmUp::OpenGLDriverWarmUp() : thread_(warmUp) {}

OpenGLDriverWarmUp::~OpenGLDriverWarmUp() { wait(); }

void OpenGLDriverWarmUp::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace orvalis::ui
