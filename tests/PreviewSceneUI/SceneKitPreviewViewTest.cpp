// The kit's scene view with a store of the test's own, for the cases the viewer's store
// never makes: a binary file, a scene without a file, the empty-scene policy and a
// wireframe form.
#include "PreviewSceneUI/widgets/SceneKitPreviewView.h"

#include <gtest/gtest.h>

#include "support/FakePreviewStore.h"

namespace orvalis {
namespace {

using scenegraph::Node;
using scenegraph::Vec3;

void expectNear(const Vec3& actual, const Vec3& expected, double tolerance = 1e-4) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The viewer's store opens no binary files and always has a file with its scene: a store
// of the test's own shows a ".glb" file and then the same scene without one.
TEST(SceneKitPreviewViewPlayback, ABinaryFilePlaysAndTheSameSceneWithoutAFileStops) {
    auto store = std::make_shared<test::FakePreviewStore>();
    store->url = Url::fileURL("/models/robot.glb");
    store->currentScene = test::FakePreviewStore::sceneWithCamera();
    store->currentScene->setPaused(true);
    SceneKitPreviewView view(store);
    ASSERT_TRUE(view.sceneView());
    EXPECT_TRUE(view.sceneView()->isPlaying());
    EXPECT_TRUE(view.sceneView()->rendersContinuously());
    EXPECT_FALSE(store->currentScene->isPaused());

    store->url.reset();
    store->publish();
    EXPECT_FALSE(view.sceneView()->isPlaying());
    EXPECT_FALSE(view.sceneView()->rendersContinuously());
}

TEST(SceneKitPreviewViewPolicies, AnEmptySceneTurnsCameraControlOffAndRecoversTheTargetAfter) {
    auto store = std::make_shared<test::FakePreviewStore>();
    store->currentScene = test::FakePreviewStore::sceneWithCamera();
    store->centre = {1, 2, 3};
    store->emptyScenePolicy = true;
    store->hasContent = false;
    SceneKitPreviewView view(store);
    store->publish();
    EXPECT_FALSE(view.sceneView()->allowsCameraControl());
    // While the scene is empty the target is put back at every update.
    view.sceneView()->defaultCameraController().target = {9, 9, 9};
    store->publish();
    expectNear(view.sceneView()->defaultCameraController().target, {1, 2, 3});

    // With content, control comes back and a finite target is the user's again.
    store->hasContent = true;
    EXPECT_FALSE(view.coordinator()->needsCameraControllerRecovery);
    view.sceneView()->defaultCameraController().target = {9, 9, 9};
    store->publish();
    EXPECT_TRUE(view.sceneView()->allowsCameraControl());
    EXPECT_FALSE(view.coordinator()->cameraControlDisabledForEmptyScene);
    expectNear(view.sceneView()->defaultCameraController().target, {9, 9, 9});
}

TEST(SceneKitPreviewViewPolicies, AWireframeFormIsSwitchedWithTheModelAlwaysShown) {
    auto store = std::make_shared<test::FakePreviewStore>();
    store->currentScene = test::FakePreviewStore::sceneWithCamera();
    store->wireframeSupported = true;
    auto wireframe = Node::make("STEPWireframeRoot");
    auto model = Node::make("STEPModelRoot");
    model->setHidden(true);
    auto group = Node::make("group");
    ASSERT_TRUE(group->addChild(wireframe));
    ASSERT_TRUE(store->currentScene->rootNode()->addChild(group));
    ASSERT_TRUE(store->currentScene->rootNode()->addChild(model));
    SceneKitPreviewView view(store);
    EXPECT_TRUE(wireframe->isHidden());
    EXPECT_FALSE(model->isHidden());
    store->toggleWireframe();
    EXPECT_FALSE(wireframe->isHidden());
    EXPECT_EQ(view.coordinator()->lastWireframeEnabled, true);
    // Unchanged state: the nodes are not touched again.
    wireframe->setHidden(true);
    store->publish();
    EXPECT_TRUE(wireframe->isHidden());
}

}  // namespace
}  // namespace orvalis
