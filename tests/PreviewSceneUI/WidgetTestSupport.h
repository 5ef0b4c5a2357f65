#pragma once
// Fixtures of the viewer kit's widget tests: small glTF documents built in code, the
// loading of a real store, and running the main queue until posted work is done.

#include <QCoreApplication>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "application/OrvalisStore.h"
#include "platform/foundation/Base64.h"
#include "platform/scenegraph/Vector.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis::test {

// A document with one triangle spanning the box centre ± radius on every axis, so that
// the store frames it with that centre and radius.
inline std::string cubeTriangleDocument(scenegraph::Float3 c, float r) {
    const float corners[9] = {c.x - r, c.y - r, c.z - r, c.x + r, c.y - r, c.z + r, c.x - r, c.y + r, c.z - r};
    std::vector<std::uint8_t> bytes(sizeof corners);
    std::memcpy(bytes.data(), corners, sizeof corners);
    const auto vec = [](float x, float y, float z) {
        return "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "]";
    };
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":)" +
           vec(c.x - r, c.y - r, c.z - r) + R"(,"max":)" + vec(c.x + r, c.y + r, c.z + r) + R"(}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],
      "buffers":[{"uri":"data:application/octet-stream;base64,)" +
           base64Encode(bytes) + R"(","byteLength":36}]})";
}

// Runs the event loop (and with it the main queue) until work posted by work that was
// posted has run too.
inline void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Opens `url` in `store` and waits for the load to finish; true when it loaded.
inline bool openAndWait(OrvalisStore& store, const Url& url) {
    store.open(url);
    waitFor([&] { return store.loadState() != PreviewSceneLoadState::loading; });
    settle();
    return store.loadState() == PreviewSceneLoadState::loaded;
}

}  // namespace orvalis::test

namespace orvalis::test {

// A store whose every answer a test sets, for the cases the viewer's store never makes:
// a scene without a file, a wireframe form, the empty-scene policy. `publish` notifies.
class FakeStore final : public PreviewSceneStoreProtocol {
public:
    std::optional<Url> url;
    std::shared_ptr<scenegraph::Scene> currentScene;
    bool orthographic = false;
    double light = 1.0;
    std::optional<CameraAction> pending;
    std::vector<double> levels{0.6, 1.0, 1.6, 2.5};
    bool wireframeSupported = false;
    bool wireframe = false;
    float radius = 1;
    scenegraph::Float3 centre{};
    bool emptyScenePolicy = false;
    bool hasContent = true;
    int wireframeToggles = 0;

    void publish() { publishChange(); }

    const std::optional<Url>& currentFileURL() const override { return url; }
    std::shared_ptr<scenegraph::Scene> scene() const override { return currentScene; }
    PreviewSceneLoadState loadState() const override {
        return currentScene ? PreviewSceneLoadState::loaded : PreviewSceneLoadState::idle;
    }
    bool isOrthographic() const override { return orthographic; }
    void setIsOrthographic(bool value) override { orthographic = value, publish(); }
    double lightIntensity() const override { return light; }
    void setLightIntensity(double value) override { light = value, publish(); }
    const std::optional<CameraAction>& pendingCameraAction() const override { return pending; }
    void setPendingCameraAction(std::optional<CameraAction> value) override { pending = value, publish(); }
    double defaultLightIntensity() const override { return 1.0; }
    std::vector<double> lightIntensityLevels() const override { return levels; }
    bool supportsWireframe() const override { return wireframeSupported; }
    bool isWireframeEnabled() const override { return wireframe; }
    void setIsWireframeEnabled(bool value) override { wireframe = value, publish(); }
    float modelRadius() const override { return radius; }
    scenegraph::Float3 modelCenter() const override { return centre; }
    void resetCamera() override { setPendingCameraAction(CameraAction::reset()); }
    void toggleOrthographic() override {
        setIsOrthographic(!orthographic);
        setPendingCameraAction(CameraAction::toggleOrthographic());
    }
    void toggleWireframe() override {
        ++wireframeToggles;
        setIsWireframeEnabled(!wireframe);
    }
    void setViewOrientation(ViewOrientation o) override { setPendingCameraAction(CameraAction::orientation(o)); }
    void cycleLightIntensity() override {}
    std::optional<PreviewCameraParameters> cameraParameters(const CameraAction&) const override { return std::nullopt; }
    float fitDistance(float) const override { return 1; }
    bool disablesCameraControlForEmptyScene() const override { return emptyScenePolicy; }
    bool sceneHasContent(const scenegraph::Scene&) const override { return hasContent; }
    void applySelectedAnimation() override {}

    // A scene with a camera node of the viewer's name.
    static std::shared_ptr<scenegraph::Scene> sceneWithCamera() {
        auto scene = std::make_shared<scenegraph::Scene>();
        auto camera = scenegraph::Node::make("KestradaMainCamera");
        camera->setCamera(std::make_shared<scenegraph::Camera>());
        camera->setPosition({0, 0, 5});
        (void)scene->rootNode()->addChild(camera);
        return scene;
    }
};

}  // namespace orvalis::test
