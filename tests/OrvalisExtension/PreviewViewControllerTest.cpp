// The preview's request flow: the newest request wins, a request overtaken at any point
// ends with the cancellation error and shows nothing, a failed load leaves the view empty,
// and the handler is called exactly once per request.
#include <gtest/gtest.h>

#include <atomic>

#include "PreviewTestSupport.h"
#include "scene-core/PreviewSceneCameraFactory.h"

namespace orvalis::test {
namespace {

using scenegraph::Vec3;

TEST_F(PreviewTest, AShownFileHasItsCameraFramedAndCameraControlOn) {
    const auto answer = show(modelPath("Duck"));
    settle({answer});
    EXPECT_FALSE(answer->error);
    const auto scene = controller->scnView->scene();
    ASSERT_TRUE(scene);
    const auto camera = controller->scnView->pointOfView();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->name(), "KestradaMainCamera");
    EXPECT_EQ(camera->parent(), scene->rootNode());
    EXPECT_TRUE(controller->scnView->allowsCameraControl());
    EXPECT_TRUE(controller->scnView->isPlaying());
    EXPECT_TRUE(controller->scnView->loops());
    EXPECT_TRUE(controller->scnView->autoenablesDefaultLighting());
    EXPECT_EQ(controller->scnView->backgroundColor().alpha(), 0);
    const auto& cameraController = controller->scnView->defaultCameraController();
    EXPECT_TRUE(cameraController.inertiaEnabled);
    EXPECT_FALSE(cameraController.automaticTarget);
    const auto bounds = PreviewSceneCameraFactory::worldGeometryBounds(*scene->rootNode(), *scene->rootNode());
    EXPECT_EQ(controller->orbitCenter, bounds.center);
    EXPECT_EQ(cameraController.target, scenegraph::widen(bounds.center));
    EXPECT_FLOAT_EQ(controller->lastCameraRadius, bounds.radius);
    EXPECT_TRUE(controller->retainedScenes.empty());
}

// The loaded scene is measured (and given its camera) off the main queue, once per load;
// the framing checked above is that measure.
TEST_F(PreviewTest, ALoadedSceneIsMeasuredOffTheMainQueue) {
    std::atomic<int> measured{0};
    std::atomic<bool> onMainQueue{false};
    controller->beforeMeasuringForTesting = [&] {
        ++measured;
        if (dispatch::mainQueue().isCurrent()) onMainQueue = true;
    };
    const auto answer = show(modelPath("Duck"));
    settle({answer});
    EXPECT_FALSE(answer->error);
    EXPECT_EQ(measured.load(), 1);
    EXPECT_FALSE(onMainQueue.load()) << "the scene was measured on the main queue";
}

// Closing the preview during a load ends the load: the controller goes at once, and the
// request ends cancelled instead of showing the file in a window that is gone.
TEST_F(PreviewTest, ClosingThePreviewDuringALoadEndsTheLoad) {
    std::weak_ptr<PreviewViewController> weak = controller;
    const Uuid idle = controller->loadID;
    const auto answer = request(modelPath("SpecGlossVsMetalRough"));
    // The request's task has started the load (a model that takes seconds to load).
    ASSERT_TRUE(waitFor([&] { return controller->loadID != idle; }));
    const dispatch::CancellationToken load = controller->loadCancellation;
    window.reset();
    controller.reset();
    EXPECT_TRUE(weak.expired()) << "the load kept the closed preview's controller";
    EXPECT_TRUE(load.isCancelled());
    ASSERT_TRUE(waitFor([&] { return answer->done(); }));
    ASSERT_TRUE(answer->error);
    EXPECT_TRUE(isCancellation(*answer->error));
}

TEST_F(PreviewTest, TwoRequestsInQuickSuccessionEndTheFirstCancelledAndShowTheSecond) {
    settle({show(modelPath("Box"))});
    const auto before = controller->scnView->scene();

    const auto first = request(modelPath("Duck"));
    const auto second = request(modelPath("Fox"));
    settle({first, second});
    ASSERT_TRUE(first->error);
    EXPECT_TRUE(isCancellation(*first->error));
    EXPECT_FALSE(second->error);
    const auto shown = controller->scnView->scene();
    ASSERT_TRUE(shown);
    EXPECT_NE(shown, before);
    EXPECT_TRUE(shown->rootNode()->childNode("fox", true));
    EXPECT_EQ(controller->allGLTFAnimations.size(), 3u);
    // The scene on screen before both stays alive until a later request takes Fox away.
    ASSERT_EQ(controller->retainedScenes.size(), 1u);
    EXPECT_EQ(controller->retainedScenes[0], before);

    settle({show(modelPath("Box"))});
    ASSERT_EQ(controller->retainedScenes.size(), 1u);
    EXPECT_EQ(controller->retainedScenes[0], shown);
}

// A newer request starting after the first load has returned but before its scene is
// applied: the first must end cancelled, and its scene must not appear, neither when the
// newer load succeeds nor when it fails.
TEST_F(PreviewTest, ARequestOvertakenBetweenLoadAndApplyEndsCancelledAndLeavesNoStaleScene) {
    struct Case {
        const char* newer;
        bool newerSucceeds;
    };
    for (const Case c : {Case{"Box", true}, Case{"missing", false}}) {
        SCOPED_TRACE(c.newer);
        settle({show(modelPath("Duck"))});
        std::shared_ptr<Answer> newer;
        controller->beforeApplyForTesting = [&] {
            if (newer) return;  // only the first load is overtaken
            newer = request(c.newerSucceeds ? modelPath(c.newer) : dir.path() / "missing.gltf");
        };
        const auto first = request(modelPath("Fox"));
        ASSERT_TRUE(waitFor([&] { return first->done() && newer && newer->done(); }));
        settle({first, newer});
        controller->beforeApplyForTesting = nullptr;
        ASSERT_TRUE(first->error);
        EXPECT_TRUE(isCancellation(*first->error));
        EXPECT_EQ(controller->allGLTFAnimations.size(), 0u);  // nothing of Fox
        EXPECT_FALSE(controller->animationSelectorHostView->isVisible());
        if (c.newerSucceeds) {
            EXPECT_FALSE(newer->error);
            ASSERT_TRUE(controller->scnView->scene());
            EXPECT_FALSE(controller->scnView->scene()->rootNode()->childNode("fox", true));
            EXPECT_FALSE(controller->scnView->scene()->rootNode()->animationPlayer(controller->selectedAnimationKey));
        } else {
            ASSERT_TRUE(newer->error);
            EXPECT_FALSE(isCancellation(*newer->error));
            EXPECT_FALSE(controller->scnView->scene());
            EXPECT_FALSE(controller->scnView->pointOfView());
        }
    }
}

TEST_F(PreviewTest, AFailedLoadAfterAGoodOneLeavesTheViewEmptyAndTheMenuHidden) {
    settle({show(modelPath("Fox"))});
    ASSERT_TRUE(controller->animationSelectorHostView->isVisible());
    const auto fox = controller->scnView->scene();

    const std::string broken = dir.write("broken.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"buffers\": [");
    const auto failed = show(broken);
    settle({failed});
    ASSERT_TRUE(failed->error);
    EXPECT_FALSE(isCancellation(*failed->error));
    EXPECT_FALSE(failed->error->message.empty());
    EXPECT_FALSE(controller->scnView->scene());
    EXPECT_FALSE(controller->scnView->pointOfView());
    EXPECT_FALSE(controller->animationSelectorHostView->isVisible());
    EXPECT_TRUE(controller->allGLTFAnimations.empty());
    ASSERT_EQ(controller->retainedScenes.size(), 1u);
    EXPECT_EQ(controller->retainedScenes[0], fox);

    // The view shows its clear background: the window's colour everywhere.
    const QImage image = grabWindow();
    const QColor window = this->window->palette().color(QPalette::Window);
    for (const QPoint p : {QPoint(300, 200), QPoint(20, 20), QPoint(590, 390)})
        EXPECT_LE(channelDifference(image.pixelColor(p), window), 2);

    // A file that is not there fails the same way, with the loader's error unchanged.
    const auto missing = show(dir.path() / "nothing.gltf");
    settle({missing});
    ASSERT_TRUE(missing->error);
    EXPECT_FALSE(isCancellation(*missing->error));
}

TEST_F(PreviewTest, ASceneWithoutGeometryIsStillFramed) {
    const std::string empty = dir.write(
        "empty.gltf", R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"name": "nothing"}]})");
    const auto answer = show(empty);
    settle({answer});
    ASSERT_FALSE(answer->error) << answer->error->message;
    const auto camera = controller->scnView->pointOfView();
    ASSERT_TRUE(camera);
    // The bounds of an empty scene: centre (0, 0, 0), extents (2, 2, 2).
    const auto expected = PreviewSceneCameraFactory::makeInteractiveCameraNode({0, 0, 0}, 1, false,
                                                                               controller->lastViewDirection);
    const Vec3 position = camera->worldPosition();
    EXPECT_NEAR((position - expected->position()).length(), 0, 1e-5);
    EXPECT_GT(position.length(), 0.1);
    EXPECT_EQ(controller->orbitCenter, (scenegraph::Float3{0, 0, 0}));
    EXPECT_FALSE(controller->animationSelectorHostView->isVisible());
}

TEST_F(PreviewTest, TeardownStopsTheClampTimerAndReleasesTheKeptScene) {
    settle({show(modelPath("Box"))});
    settle({show(modelPath("Duck"))});
    ASSERT_EQ(controller->retainedScenes.size(), 1u);
    std::weak_ptr<scenegraph::Scene> kept = controller->retainedScenes[0];
    std::weak_ptr<PreviewViewController> weak = controller;
    window.reset();
    controller.reset();
    EXPECT_TRUE(weak.expired());  // neither the timer nor the menu kept it alive
    EXPECT_TRUE(kept.expired());
    QTest::qWait(250);  // timer ticks after the controller went do nothing
}

}  // namespace
}  // namespace orvalis::test
