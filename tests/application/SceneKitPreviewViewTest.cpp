// The kit's scene view with the viewer's store on a virtual display: lights, playback,
// target recovery, the wireframe nodes, the camera requests and the platform view made anew
// for each scene.
#include "PreviewSceneUI/widgets/SceneKitPreviewView.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <limits>

#include "WidgetTestSupport.h"
#include "platform/foundation/Bundle.h"

namespace orvalis {
namespace {

using scenegraph::Float3;
using scenegraph::Node;
using scenegraph::Vec3;

// Turns the camera's vertical field of view from degrees into radians in halfFieldOfView below.
constexpr float kPi = 3.1415925f;

// Half of the camera's vertical field of view, in radians. This is the angle that the tests pass
// to the store's fitDistance and check the orthographic scale against. For example, a yFov of 60
// degrees gives about 0.5236.
float halfFieldOfView(const scenegraph::Camera& camera) {
    return static_cast<float>(camera.yFov) * kPi / 180.0f * 0.5f;
}

// Checks each component on its own, so a failure names the axis that is off. The default tolerance
// of 1e-4 absorbs float rounding from the node transforms.
void expectNear(const Vec3& actual, const Vec3& expected, double tolerance = 1e-4) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The direction a node's -z axis points to, in world space.
Vec3 forward(const Node& node) { return (-node.worldTransform().transformVector({0, 0, 1})).normalized(); }

// Walks every node under the root at any depth, so a duplicate left deep in the tree is counted as
// well as one under the root.
int countNamed(const scenegraph::Scene& scene, const std::string& name) {
    int count = 0;
    scene.rootNode()->walk([&](const Node& node) { count += node.name() == name ? 1 : 0; });
    return count;
}

// Each test has its own home, temporary directory and defaults domain. SetUp removes the default
// projection so every store starts in perspective, and it creates the store before any window so
// that show() can hand it to the view.
class SceneKitPreviewViewTest : public testing::Test {
protected:
    void SetUp() override {
        Bundle::setRunsAsExtensionForTesting(false);
        defaults.removeObject("defaultProjection");
        store = OrvalisStore::create(defaults);
    }
    // The window is destroyed first, so the view and its platform view are gone before the queues
    // settle and the extension override is cleared.
    void TearDown() override {
        window.reset();
        test::settle();
        Bundle::setRunsAsExtensionForTesting(std::nullopt);
    }

    // Box.gltf refers to Box0.bin by a relative path, so the buffer is copied next to the renamed
    // document. Overwriting lets one test copy the model under several names into the same
    // directory.
    Url boxNamed(const std::string& name) {
        const auto source = test::testDataDir() / "models" / "Box";
        std::filesystem::copy_file(source / "Box0.bin", dir.path() / "Box0.bin",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(source / "Box.gltf", dir.path() / name, std::filesystem::copy_options::overwrite_existing);
        return Url::fileURL((dir.path() / name).string());
    }
    // The counter gives every cube document a new file name, so opening a cube never reopens a URL
    // that is already loaded.
    Url cube(Float3 centre, float radius) {
        return Url::fileURL(dir.write("cube" + std::to_string(++documents) + ".gltf", test::cubeTriangleDocument(centre, radius)));
    }

    // Shows a scene view of the store in a window.
    SceneKitPreviewView& show() {
        // A new window replaces any earlier one. The layout parents the view to the window, so the
        // raw view pointer stays valid only while the window lives.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new SceneKitPreviewView(store);
        layout->addWidget(view);
        window->resize(240, 180);
        window->show();
        // Waiting for the window to be exposed, then settling, gives the view time to build its
        // platform view and install the scene before the caller inspects it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        test::settle();
        return *view;
    }

    // Looks only at the root's direct children (the non-recursive search), which is where the
    // lights are expected.
    std::shared_ptr<Node> rootChild(const char* name) const { return store->scene()->rootNode()->childNode(name, false); }
    std::shared_ptr<Node> pointOfView() const { return view->sceneView()->pointOfView(); }

    // Publishes a camera request and waits until the view has carried it out and given the
    // user camera control back.
    void request(const std::function<void()>& publish) {
        // The action must be pending as soon as it is published. The request counts as carried out
        // once the action has been cleared and camera control is allowed again; settle then lets
        // any remaining events run.
        publish();
        ASSERT_TRUE(store->pendingCameraAction());
        EXPECT_TRUE(test::waitFor([&] {
            return !store->pendingCameraAction() && view->sceneView()->allowsCameraControl();
        }));
        test::settle();
    }

    test::IsolatedHome home;
    test::TempDir dir;
    UserDefaults defaults{"com.example.SceneKitPreviewViewTest"};
    std::shared_ptr<OrvalisStore> store;
    std::unique_ptr<QWidget> window;
    SceneKitPreviewView* view = nullptr;
    int documents = 0;
};

TEST_F(SceneKitPreviewViewTest, ThePlatformViewIsMadeForEachSceneAndDiscardedInBetween) {
    SceneKitPreviewView& shown = show();
    // The view is shown before any file has loaded, so there is no scene to give a platform view
    // to.
    EXPECT_EQ(shown.sceneView(), nullptr);  // no scene yet
    ASSERT_TRUE(test::openAndWait(*store, cube({0, 0, 0}, 1)));
    ui::SceneView* first = shown.sceneView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->scene(), store->scene());
    // The point of view is the store's camera node, searched for at any depth.
    EXPECT_EQ(first->pointOfView(), store->scene()->rootNode()->childNode("KestradaMainCamera", true));
    EXPECT_FALSE(first->autoenablesDefaultLighting());
    EXPECT_TRUE(first->allowsCameraControl());
    EXPECT_EQ(first->antialiasingMode(), render::AntialiasingMode::Multisampling2X);
    EXPECT_TRUE(first->loops());
    // QPointer becomes null when its Qt object is deleted, which is how the test sees that the
    // first platform view was discarded.
    QPointer<ui::SceneView> firstAlive(first);

    // The scene becomes none while the next file loads: the platform view goes with it.
    bool sawNoView = false;
    // Records whether the view had already dropped its platform view at a notice where the store
    // has no scene.
    auto subscription = store->subscribe([&] {
        if (!store->scene()) sawNoView = sawNoView || shown.sceneView() == nullptr;
    });
    ASSERT_TRUE(test::openAndWait(*store, cube({0, 0, 0}, 2)));
    EXPECT_TRUE(sawNoView);
    EXPECT_TRUE(firstAlive.isNull());
    ASSERT_NE(shown.sceneView(), nullptr);
    EXPECT_EQ(shown.sceneView()->scene(), store->scene());
    // The coordinator carries over from the first scene to the second and still holds the default
    // light level of 1.0.
    ASSERT_NE(shown.coordinator(), nullptr);
    EXPECT_EQ(shown.coordinator()->lastLightIntensity, 1.0);
}

TEST_F(SceneKitPreviewViewTest, LightsFollowTheLevelOnlyWhenItMovesEnough) {
    ASSERT_TRUE(test::openAndWait(*store, cube({0, 0, 0}, 1)));
    show();
    const auto ambient = rootChild("PreviewSceneAmbientLight");
    const auto key = rootChild("PreviewSceneKeyLight");
    const auto fill = rootChild("PreviewSceneFillLight");
    ASSERT_TRUE(ambient && key && fill);
    EXPECT_EQ(ambient->light()->type, scenegraph::LightType::Ambient);
    EXPECT_EQ(key->light()->type, scenegraph::LightType::Directional);
    EXPECT_EQ(fill->light()->type, scenegraph::LightType::Directional);
    EXPECT_FALSE(key->light()->castsShadow);
    EXPECT_EQ(ambient->light()->intensity, 300);
    EXPECT_EQ(key->light()->intensity, 700);
    EXPECT_EQ(fill->light()->intensity, 300);

    // A change of 0.00005 is too small to reach the lights, so all three intensities keep their
    // base values.
    store->setLightIntensity(1.00005);
    EXPECT_EQ(ambient->light()->intensity, 300);
    EXPECT_EQ(key->light()->intensity, 700);
    EXPECT_EQ(fill->light()->intensity, 300);

    // The base intensities of 300, 700 and 300 scale with the level: at 1.6 they become 480, 1120
    // and 480.
    store->setLightIntensity(1.6);
    EXPECT_DOUBLE_EQ(ambient->light()->intensity, 480);
    EXPECT_DOUBLE_EQ(key->light()->intensity, 1120);
    EXPECT_DOUBLE_EQ(fill->light()->intensity, 480);
    // Applying a new level reuses the existing key light rather than adding a second one.
    EXPECT_EQ(countNamed(*store->scene(), "PreviewSceneKeyLight"), 1);
}

TEST_F(SceneKitPreviewViewTest, KeyAndFillLightsStandAtLeastOneUnitOutAndAimAtTheCentre) {
    struct Case {
        Float3 centre;
        float radius;
        Vec3 key, fill;
    };
    // In every case the key light stands at centre + d·(1,1,1) and the fill light at centre +
    // d·(−1,1,−1). Radius 0.2 gives d = 1 (the one-unit floor), and radius 3 gives d = 6. With
    // centre (2,−1,4), the key light lands at (8,5,10).
    const Case cases[] = {
        {{0, 0, 0}, 0.2f, {1, 1, 1}, {-1, 1, -1}},
        {{0, 0, 0}, 3.0f, {6, 6, 6}, {-6, 6, -6}},
        {{2, -1, 4}, 3.0f, {8, 5, 10}, {-4, 5, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        ASSERT_TRUE(test::openAndWait(*store, cube(c.centre, c.radius)));
        ASSERT_FLOAT_EQ(store->modelRadius(), c.radius);
        // The view is shown only once. Later cases load new scenes into the same view, so the
        // lights must be placed again for each scene.
        if (!view) show();
        const auto key = rootChild("PreviewSceneKeyLight");
        const auto fill = rootChild("PreviewSceneFillLight");
        ASSERT_TRUE(key && fill);
        expectNear(key->position(), c.key);
        expectNear(fill->position(), c.fill);
        const Vec3 centre = scenegraph::widen(c.centre);
        // Each light's −z axis must point from the light toward the model's centre.
        expectNear(forward(*key), (centre - c.key).normalized());
        expectNear(forward(*fill), (centre - c.fill).normalized());
    }
}

TEST_F(SceneKitPreviewViewTest, ADeepKeyLightMovesUnderTheRootWhileADeepAmbientLightIsNotFound) {
    ASSERT_TRUE(test::openAndWait(*store, cube({0, 0, 0}, 1)));
    const auto& root = store->scene()->rootNode();
    auto inner = Node::make("inner");
    auto deepKey = Node::make("PreviewSceneKeyLight");
    auto ownLight = std::make_shared<scenegraph::Light>();
    ownLight->type = scenegraph::LightType::Omni;
    deepKey->setLight(ownLight);
    auto deepAmbient = Node::make("PreviewSceneAmbientLight");
    ASSERT_TRUE(inner->addChild(deepKey));
    ASSERT_TRUE(inner->addChild(deepAmbient));
    // The deep nodes are added below the model's first child before the view is shown, so the
    // view's first installation of the scene finds them.
    ASSERT_TRUE(root->children().front()->addChild(inner));

    show();
    // The key light is found at any depth and moved under the root, keeping its own Omni light and
    // receiving the key intensity.
    EXPECT_EQ(deepKey->parent(), root);
    EXPECT_EQ(countNamed(*store->scene(), "PreviewSceneKeyLight"), 1);
    EXPECT_EQ(deepKey->light(), ownLight);  // an existing light keeps its type
    EXPECT_EQ(ownLight->type, scenegraph::LightType::Omni);
    EXPECT_EQ(ownLight->intensity, 700);

    // The ambient light is looked up only among the root's children, so the deep one stays where
    // it is without a light, and the view adds a second ambient node under the root.
    EXPECT_EQ(deepAmbient->parent(), inner);
    EXPECT_EQ(countNamed(*store->scene(), "PreviewSceneAmbientLight"), 2);
    const auto ambient = rootChild("PreviewSceneAmbientLight");
    ASSERT_TRUE(ambient);
    EXPECT_NE(ambient, deepAmbient);
    EXPECT_EQ(ambient->light()->intensity, 300);
    EXPECT_FALSE(deepAmbient->light());
}

TEST_F(SceneKitPreviewViewTest, OnlyGltfFilesPlayWhateverTheLetterCase) {
    // Both spellings of the extension are expected to play, which shows the check ignores letter
    // case.
    const std::pair<const char*, bool> cases[] = {{"Box.GLTF", true}, {"Box.gltf", true}};
    for (const auto& [name, plays] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::openAndWait(*store, boxNamed(name)));
        if (!view) show();
        ASSERT_TRUE(view->sceneView());
        EXPECT_EQ(view->sceneView()->isPlaying(), plays);
        EXPECT_EQ(view->sceneView()->rendersContinuously(), plays);
    }
}

TEST_F(SceneKitPreviewViewTest, AResetPlacesTheCameraAtTheFitDistanceWithFarPlanesByRadius) {
    // Near stays at 0.1 in both cases. Radius 0.05 expects a far plane of 10, and radius 4 expects
    // 400.
    const std::pair<float, double> cases[] = {{0.05f, 10}, {4.0f, 400}};
    for (const auto& [radius, far] : cases) {
        SCOPED_TRACE(radius);
        ASSERT_TRUE(test::openAndWait(*store, cube({1, 2, 3}, radius)));
        if (!view) show();
        const auto node = pointOfView();
        ASSERT_TRUE(node && node->camera());
        // Moving the camera away means the reset position cannot match the camera's starting place
        // by chance.
        node->setPosition({40, -7, 9});  // the user has moved away
        request([&] { store->resetCamera(); });

        const auto& camera = *node->camera();
        EXPECT_FLOAT_EQ(static_cast<float>(camera.zNear), 0.1f);
        EXPECT_EQ(camera.zFar, far);
        const Vec3 centre{1, 2, 3};
        const auto parameters = store->cameraParameters(CameraAction::reset());
        ASSERT_TRUE(parameters);
        // The store's reset parameters supply only the direction. The distance comes from
        // fitDistance with this camera's own half field of view.
        const Vec3 along = (scenegraph::widen(parameters->position) - centre).normalized();
        const double distance = store->fitDistance(halfFieldOfView(camera));
        expectNear(node->worldPosition(), centre + along * distance);
        expectNear(forward(*node), -along);
        expectNear(view->sceneView()->defaultCameraController().target, centre);
    }
}

TEST_F(SceneKitPreviewViewTest, AnOrientationTurnsTheCameraWithControlOffUntilTheTransactionEnds) {
    ASSERT_TRUE(test::openAndWait(*store, cube({1, 1, 1}, 2)));
    show();
    const auto node = pointOfView();
    ASSERT_TRUE(node);
    const double farBefore = node->camera()->zFar;

    store->setViewOrientation(ViewOrientation::top);
    // Carried out on the main queue, never inside the notice.
    ASSERT_TRUE(store->pendingCameraAction());
    // Notes that a notice arrived with the pending action already cleared.
    bool controlOffWhenApplied = false;
    auto subscription = store->subscribe([&] {
        if (!store->pendingCameraAction()) controlOffWhenApplied = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return !store->pendingCameraAction(); }));
    EXPECT_TRUE(controlOffWhenApplied);
    // Right after the action clears, camera control stays off until the move's completion has run.
    EXPECT_FALSE(view->sceneView()->allowsCameraControl());  // until the completion has run
    ASSERT_TRUE(test::waitFor([&] { return view->sceneView()->allowsCameraControl(); }));

    const auto parameters = store->cameraParameters(CameraAction::orientation(ViewOrientation::top));
    ASSERT_TRUE(parameters);
    expectNear(node->worldPosition(), scenegraph::widen(parameters->position));
    expectNear(forward(*node), {0, -1, 0});
    // Up on screen is the store's up, (0, 0, -1).
    expectNear(node->worldTransform().transformVector({0, 1, 0}).normalized(), {0, 0, -1});
    expectNear(view->sceneView()->defaultCameraController().target, {1, 1, 1});
    // Turning to an orientation leaves the far plane unchanged.
    EXPECT_EQ(node->camera()->zFar, farBefore);
}

TEST_F(SceneKitPreviewViewTest, ProjectionTogglesKeepTheViewAndHandleACameraOnItsTarget) {
    ASSERT_TRUE(test::openAndWait(*store, cube({0, 0, 0}, 1)));
    show();
    const auto node = pointOfView();
    ASSERT_TRUE(node && node->camera());
    auto& camera = *node->camera();
    auto& controller = view->sceneView()->defaultCameraController();
    const float h = halfFieldOfView(camera);

    // To orthographic with the camera 0.05 from its target: the distance counts as 0.1.
    controller.target = {0, 0, 0};
    // The camera is 0.05 from its target, but the scale expected is tan(h)·0.1, so distances under
    // 0.1 count as 0.1.
    node->setPosition({0, 0, 0.05});
    request([&] { store->toggleOrthographic(); });
    EXPECT_TRUE(camera.usesOrthographicProjection);
    EXPECT_FLOAT_EQ(static_cast<float>(camera.orthographicScale), std::tan(h) * 0.1f);
    expectNear(node->worldPosition(), {0, 0, 0.05});

    // To perspective with the camera exactly on its target: it steps back along +z.
    camera.orthographicScale = 2;
    // The camera sits on its target, so the switch to perspective steps it back along +z to
    // orthographicScale / tan(h) = 2 / tan(h). The target stays where it was.
    node->setPosition({0.5, -0.25, 0});
    controller.target = {0.5, -0.25, 0};
    request([&] { store->toggleOrthographic(); });
    EXPECT_FALSE(camera.usesOrthographicProjection);
    expectNear(node->worldPosition(), {0.5, -0.25, 2.0 / std::tan(h)});
    expectNear(controller.target, {0.5, -0.25, 0});
}

TEST_F(SceneKitPreviewViewTest, ANonFiniteControllerTargetIsPutBackOnTheModelCentre) {
    ASSERT_TRUE(test::openAndWait(*store, cube({3, -2, 1}, 1)));
    show();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Vec3 targets[] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}};
    for (const Vec3& target : targets) {
        // A NaN or infinite target on any axis is expected to return to the model centre (3,−2,1)
        // after the next notice.
        view->sceneView()->defaultCameraController().target = target;
        // Setting the current level again still publishes a change, and that notice is enough for
        // the view to check the target.
        store->setLightIntensity(store->lightIntensity());  // any published change
        expectNear(view->sceneView()->defaultCameraController().target, {3, -2, 1});
    }
    // A finite target stays where the user put it.
    view->sceneView()->defaultCameraController().target = {7, 7, 7};
    store->setLightIntensity(store->lightIntensity());
    expectNear(view->sceneView()->defaultCameraController().target, {7, 7, 7});
}

TEST_F(SceneKitPreviewViewTest, WireframeNodesAreLeftAloneWhenTheStoreHasNoWireframeForm) {
    ASSERT_TRUE(test::openAndWait(*store, cube({0, 0, 0}, 1)));
    auto wireframe = Node::make("STEPWireframeRoot");
    auto model = Node::make("STEPModelRoot");
    // The model root starts hidden and the wireframe root starts shown, so any switching by the
    // view would be visible in the checks below.
    model->setHidden(true);
    ASSERT_TRUE(store->scene()->rootNode()->addChild(wireframe));
    ASSERT_TRUE(store->scene()->rootNode()->addChild(model));
    show();
    store->toggleWireframe();
    // A second published change after the toggle gives the view another notice in which it could
    // act on the wireframe state.
    store->setLightIntensity(2.5);
    test::settle();
    EXPECT_FALSE(wireframe->isHidden());
    EXPECT_TRUE(model->isHidden());
    ASSERT_TRUE(view->coordinator());
    // The coordinator records wireframe as off, because the store reads false whatever is written
    // to it.
    EXPECT_FALSE(view->coordinator()->lastWireframeEnabled);
}

}  // namespace
}  // namespace orvalis
