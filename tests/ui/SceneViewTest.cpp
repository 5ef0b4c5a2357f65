// The interactive scene view on a virtual display: what its background shows, user camera
// control, scene time while playing and looping, and the point of view taken up anew.
#include "platform/ui/SceneView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/ui/OpenGLDriverWarmUp.h"
#include "platform/ui/ViewUploadContext.h"
#include "render/RenderTestScenes.h"
#include "support/GuiTestSupport.h"

namespace orvalis::ui {
namespace {

using scenegraph::Vec3;
using scenegraph::Vec4;

// A red unlit square of side 2 at the origin, facing a camera 5 units up +z.
struct TestScene {
    std::shared_ptr<scenegraph::Scene> scene = std::make_shared<scenegraph::Scene>();
    std::shared_ptr<scenegraph::Node> camera;
    std::shared_ptr<scenegraph::Node> square;

    TestScene() {
        square = render::test::quadNode(render::test::unlitMaterial({1, 0, 0, 1}), 1);
        (void)scene->rootNode()->addChild(square);
        camera = scenegraph::Node::make("camera");
        camera->setCamera(std::make_shared<scenegraph::Camera>());
        camera->setPosition({0, 0, 5});
        (void)scene->rootNode()->addChild(camera);
    }
};

// Moves the square from x 0 to x 1 over `seconds`, once (or for ever), under the key "move".
std::shared_ptr<scenegraph::AnimationPlayer> addMove(TestScene& s, float seconds, bool endless = false) {
    auto animation = std::make_shared<scenegraph::Animation>();
    scenegraph::AnimationChannel channel;
    channel.target = s.square;
    channel.times = {0, seconds};
    channel.values = {0, 0, 0, 1, 0, 0};
    animation->channels.push_back(channel);
    animation->computeDuration();
    if (endless) animation->repeatCount = scenegraph::Animation::repeatForever;
    auto player = std::make_shared<scenegraph::AnimationPlayer>(animation);
    s.square->addAnimationPlayer(player, "move");
    player->play();
    return player;
}

// Counts the timer events of the view's own timers (the timers it holds as members), which
// pass the application's event filters on their way.
class ViewTimerEvents final : public QObject {
public:
    explicit ViewTimerEvents(const SceneView& view)
        : begin_(reinterpret_cast<std::uintptr_t>(&view)), end_(begin_ + sizeof view) {
        qApp->installEventFilter(this);
    }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const auto at = reinterpret_cast<std::uintptr_t>(receiver);
        if (event->type() == QEvent::Timer && at >= begin_ && at < end_) ++count_;
        return false;
    }

private:
    std::uintptr_t begin_, end_;
    int count_ = 0;
};

class SceneViewTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new SceneView();
        layout->addWidget(view);
        window->resize(200, 150);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Waits for a new frame and grabs it.
    QImage drawnImage() {
        const long long before = view->framesDrawn();
        view->update();
        EXPECT_TRUE(test::waitFor([&] { return view->framesDrawn() > before; }));
        return view->grabFramebuffer();
    }

    // What the view does while the event loop runs for a while with no input: the frames it
    // draws, and the events of its own timers (a frame timer that runs without drawing
    // still wakes the program at the display's rate).
    struct Rest {
        long long frames = 0;
        int timerEvents = 0;
        bool operator==(const Rest&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Rest& rest) {
            return out << rest.frames << " frames, " << rest.timerEvents << " timer events";
        }
    };
    Rest atRest() {
        (void)drawnImage();
        QTest::qWait(50);  // changes asked for before are drawn by now
        const long long before = view->framesDrawn();
        const ViewTimerEvents timerEvents(*view);
        QTest::qWait(300);
        return {view->framesDrawn() - before, timerEvents.count()};
    }

    std::unique_ptr<QWidget> window;
    SceneView* view = nullptr;
};

TEST_F(SceneViewTest, AClearBackgroundShowsTheWindowAndAColourShowsItself) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(40, 90, 160));
    window->setPalette(palette);
    TestScene s;
    view->setScene(s.scene);
    view->setPointOfView(s.camera);

    QImage image = drawnImage();
    const QPoint centre(image.width() / 2, image.height() / 2);
    EXPECT_LE(test::channelDifference(image.pixelColor(2, 2), QColor(40, 90, 160)), 2);
    EXPECT_LE(test::channelDifference(image.pixelColor(centre), QColor(255, 0, 0)), 2);
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 255);
    EXPECT_FALSE(view->lastDrawError());

    view->setBackgroundColor(QColor(0, 200, 0));
    image = drawnImage();
    EXPECT_LE(test::channelDifference(image.pixelColor(2, 2), QColor(0, 200, 0)), 2);
    EXPECT_LE(test::channelDifference(image.pixelColor(centre), QColor(255, 0, 0)), 2);

    view->setBackgroundColor(QColor(255, 255, 255, 128));  // half over the window's colour
    image = drawnImage();
    EXPECT_LE(test::channelDifference(image.pixelColor(2, 2), QColor(148, 173, 208)), 3);

    view->setBackgroundColor(Qt::transparent);
    view->setScene(nullptr);  // no scene: the window's colour everywhere
    image = drawnImage();
    EXPECT_LE(test::channelDifference(image.pixelColor(centre), QColor(40, 90, 160)), 2);
}

TEST_F(SceneViewTest, DraggingOrbitsAndTheWheelZoomsOnlyWhileCameraControlIsAllowed) {
    TestScene s;
    view->setScene(s.scene);
    view->setPointOfView(s.camera);
    const QPoint centre(view->width() / 2, view->height() / 2);

    view->setAllowsCameraControl(false);
    QTest::mousePress(view, Qt::LeftButton, {}, centre);
    QTest::mouseMove(view, centre + QPoint(40, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, centre + QPoint(40, 0));
    EXPECT_EQ(s.camera->position(), (Vec3{0, 0, 5}));

    view->setAllowsCameraControl(true);
    QTest::mousePress(view, Qt::LeftButton, {}, centre);
    QTest::mouseMove(view, centre + QPoint(40, -20));
    QTest::mouseRelease(view, Qt::LeftButton, {}, centre + QPoint(40, -20), 200);
    const Vec3 moved = s.camera->worldPosition();
    EXPECT_NEAR(moved.length(), 5, 1e-9);   // about the target at the origin
    EXPECT_LT(moved.x, -1);                 // dragged right: the camera went left
    EXPECT_LT(moved.y, 0);                  // dragged up: the camera went down

    QWheelEvent wheel(QPointF(centre), view->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(s.camera->worldPosition().length(), 4.5, 1e-9);
    EXPECT_NEAR((s.camera->worldPosition().normalized() - moved.normalized()).length(), 0, 1e-9);

    s.camera->camera()->usesOrthographicProjection = true;
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(s.camera->camera()->orthographicScale, 0.9, 1e-12);
    EXPECT_NEAR(s.camera->worldPosition().length(), 4.5, 1e-9);
}

TEST_F(SceneViewTest, TheAutomaticTargetIsTheCentreOfTheScene) {
    TestScene s;
    s.square->setPosition({2, 0, 0});
    view->setScene(s.scene);
    view->setPointOfView(s.camera);
    view->setAllowsCameraControl(true);
    view->defaultCameraController().automaticTarget = true;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(10, 10));
    const Vec3 target = view->defaultCameraController().target;
    EXPECT_NEAR(target.x, 2, 1e-9);  // the square spans x 1..3; a camera has no extent
    EXPECT_NEAR(target.y, 0, 1e-9);
    EXPECT_NEAR(target.z, 0, 1e-9);
}

TEST_F(SceneViewTest, ACameraMovedByCodeIsDrawnAtTheNextFrameAndAssigningItAgainResyncs) {
    TestScene s;
    view->setScene(s.scene);
    view->setPointOfView(s.camera);
    QImage image = drawnImage();
    const QPoint centre(image.width() / 2, image.height() / 2);
    ASSERT_LE(test::channelDifference(image.pixelColor(centre), QColor(255, 0, 0)), 2);

    // While an animation draws frames, the moved camera is taken up without asking.
    (void)addMove(s, 0.01f, true);
    view->setPlaying(true);
    s.camera->setPosition({10, 0, 5});  // the square leaves the picture
    const long long before = view->framesDrawn();
    ASSERT_TRUE(test::waitFor([&] { return view->framesDrawn() > before + 1; }, 2000));
    image = view->grabFramebuffer();
    EXPECT_GT(test::channelDifference(image.pixelColor(centre), QColor(255, 0, 0)), 100);

    // A fling is under way; assigning the same node again ends it.
    auto& controller = view->defaultCameraController();
    controller.inertiaEnabled = true;
    controller.beginInteraction();
    controller.dragBy(5, 0, 0.016);
    controller.endInteraction();
    ASSERT_TRUE(controller.isTurning());
    view->setPointOfView(s.camera);
    EXPECT_FALSE(controller.isTurning());
    EXPECT_EQ(controller.pointOfView(), s.camera);
}

TEST_F(SceneViewTest, SceneTimeAdvancesOnlyWhilePlayingAndLoopsWhenEveryAnimationHasPlayed) {
    TestScene s;
    const auto player = addMove(s, 0.2f);
    view->setScene(s.scene);
    view->setPointOfView(s.camera);

    QTest::qWait(100);
    EXPECT_EQ(view->sceneTime(), 0);

    view->setPlaying(true);
    view->setLoops(false);
    ASSERT_TRUE(test::waitFor([&] { return !player->animationTime(); }));  // played once, and over
    EXPECT_GE(view->sceneTime(), 0.2);

    // Looping starts it again, and the scene's time with it.
    view->setLoops(true);
    ASSERT_TRUE(test::waitFor([&] { return view->sceneTime() < 0.2; }, 2000));
    EXPECT_TRUE(test::waitFor([&] { return player->animationTime().has_value(); }, 2000));

    view->setPlaying(false);
    const double stopped = view->sceneTime();
    QTest::qWait(100);
    view->update();  // a drawing on demand does not move a stopped time either
    QTest::qWait(50);
    EXPECT_EQ(view->sceneTime(), stopped);
}

// A still picture costs nothing: frames, and the timer that asks for them, run only while
// something on screen moves.
TEST_F(SceneViewTest, AStillSceneDrawsNoFramesAtRestWhateverItsTimeFlags) {
    TestScene s;
    view->setScene(s.scene);
    view->setPointOfView(s.camera);
    const struct {
        const char* name;
        bool playing, continuously;
    } flags[] = {{"on demand", false, false}, {"playing", true, false}, {"continuous", false, true}, {"both", true, true}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        view->setPlaying(f.playing);
        view->setRendersContinuously(f.continuously);
        EXPECT_EQ(atRest(), Rest{});
    }
}

TEST_F(SceneViewTest, ARunningAnimationDrawsFramesUntilItIsPausedOrOver) {
    const struct {
        const char* name;
        std::function<void(TestScene&, scenegraph::AnimationPlayer&)> stop;
    } stops[] = {
        {"player paused", [](TestScene&, scenegraph::AnimationPlayer& player) { player.paused = true; }},
        {"scene paused", [](TestScene& s, scenegraph::AnimationPlayer&) { s.scene->setPaused(true); }},
        {"player stopped", [](TestScene&, scenegraph::AnimationPlayer& player) { player.stop(); }},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        TestScene s;
        const auto player = addMove(s, 1.0f, true);
        view->setScene(s.scene);
        view->setPointOfView(s.camera);
        view->setRendersContinuously(true);
        const ViewTimerEvents running(*view);
        const long long started = view->framesDrawn();
        EXPECT_TRUE(test::waitFor([&] { return view->framesDrawn() >= started + 5; }, 3000));
        EXPECT_GT(running.count(), 0);  // the frame timer, which asks for the frames

        stop.stop(s, *player);
        EXPECT_EQ(atRest(), Rest{});
        view->setRendersContinuously(false);
    }

    // An animation that is not played again stops drawing once it is over.
    TestScene s;
    (void)addMove(s, 0.1f);
    view->setScene(s.scene);
    view->setPointOfView(s.camera);
    view->setLoops(false);
    view->setPlaying(true);
    ASSERT_TRUE(test::waitFor([&] { return !s.square->animationPlayer("move")->animationTime(); }));
    EXPECT_EQ(atRest(), Rest{});
    // Looping plays it again, frame after frame.
    view->setLoops(true);
    const long long looped = view->framesDrawn();
    EXPECT_TRUE(test::waitFor([&] { return view->framesDrawn() >= looped + 5; }, 3000));
}

TEST_F(SceneViewTest, AFlingKeepsDrawingWhileItTurnsAndThenStops) {
    TestScene s;
    view->setScene(s.scene);
    view->setPointOfView(s.camera);
    view->setAllowsCameraControl(true);
    view->defaultCameraController().inertiaEnabled = true;
    ASSERT_EQ(atRest(), Rest{});

    // A fling of 300 degrees a second, given (a real drag's speed depends on the machine's timing).
    auto& controller = view->defaultCameraController();
    controller.beginInteraction();
    controller.dragBy(30, 0, 0.05);
    controller.endInteraction();
    ASSERT_TRUE(controller.isTurning());
    view->update();
    const Vec3 released = s.camera->worldPosition();
    const long long frames = view->framesDrawn();
    EXPECT_TRUE(test::waitFor([&] { return view->framesDrawn() >= frames + 5; }, 3000));
    EXPECT_GT((s.camera->worldPosition() - released).length(), 1e-3);  // it went on turning

    ASSERT_TRUE(test::waitFor([&] { return !view->defaultCameraController().isTurning(); }, 10000));
    EXPECT_EQ(atRest(), Rest{});
}

// The driver started on another thread while a window brings up its own context (a test
// process of its own, so the driver starts here for the first time): both come up, the window
// keeps the one native window it was made with, and the view draws its scene and its
// background as ever.
// The view's workers each make a context from one factory; no two living contexts share a
// surface, which some platforms refuse to make current in two threads at once.
TEST(ViewUploadContextTest, EachLivingContextHasASurfaceOfItsOwn) {
    QOpenGLContext share;
    ASSERT_TRUE(share.create());
    std::vector<std::unique_ptr<QOffscreenSurface>> surfaces;
    std::vector<QOffscreenSurface*> given;
    for (int i = 0; i < 2; ++i) {
        surfaces.push_back(std::make_unique<QOffscreenSurface>());
        surfaces.back()->setFormat(share.format());
        surfaces.back()->create();
        ASSERT_TRUE(surfaces.back()->isValid());
        given.push_back(surfaces.back().get());
    }
    const render::UploadContextFactory factory = ViewUploadContext::factory(&share, given);
    std::unique_ptr<render::UploadContext> first = factory();
    std::unique_ptr<render::UploadContext> second = factory();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(factory()) << "a third context shares a surface with a living one";
    for (auto* context : {first.get(), second.get()}) {
        ASSERT_TRUE(context->makeCurrent());
        context->doneCurrent();
    }
    first.reset();
    std::unique_ptr<render::UploadContext> again = factory();
    ASSERT_TRUE(again) << "the surface of a context that went was not given back";
    EXPECT_TRUE(again->makeCurrent());
    again->doneCurrent();
}

TEST(OpenGLDriverWarmUpTest, AWindowShownWhileTheDriverStartsElsewhereKeepsItsWindowAndDrawsItsScene) {
    OpenGLDriverWarmUp driver;
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(40, 90, 160));
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new SceneView();
    view->setAntialiasingMode(render::AntialiasingMode::Multisampling2X);
    layout->addWidget(view);
    TestScene s;
    view->setScene(s.scene);
    view->setPointOfView(s.camera);
    window.resize(200, 150);
    const WId created = window.winId();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitFor([&] { return view->framesDrawn() > 0; }));
    driver.wait();

    const QImage image = view->grabFramebuffer();
    EXPECT_FALSE(view->lastDrawError());
    EXPECT_LE(test::channelDifference(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0)), 2);
    EXPECT_LE(test::channelDifference(image.pixelColor(2, 2), QColor(40, 90, 160)), 2);
    EXPECT_EQ(window.winId(), created);
    EXPECT_EQ(window.windowHandle()->winId(), created);
}

TEST_F(SceneViewTest, MultisamplingIsAskedOfTheWindowsSurface) {
    auto* sampled = new SceneView(window.get());
    sampled->setAntialiasingMode(render::AntialiasingMode::Multisampling4X);
    EXPECT_EQ(sampled->format().samples(), 4);
    sampled->setAntialiasingMode(render::AntialiasingMode::None);
    EXPECT_LE(sampled->format().samples(), 0);
    EXPECT_EQ(sampled->format().profile(), QSurfaceFormat::CoreProfile);
}

}  // namespace
}  // namespace orvalis::ui

namespace orvalis::ui {
namespace {

// Quads side by side, each with a texture of one colour (sRGB base colour, unlit), large
// enough that uploading it takes several steps; a camera that sees them all.
struct TexturedScene {
    static constexpr std::uint32_t kSide = 1024;
    std::shared_ptr<scenegraph::Scene> scene = std::make_shared<scenegraph::Scene>();
    std::shared_ptr<scenegraph::Node> camera = render::test::cameraNode(true, 1.2);
    std::vector<std::shared_ptr<const RasterImage>> images;
    std::vector<std::array<std::uint8_t, 4>> colours{{200, 100, 50, 255}, {30, 160, 220, 255}};

    TexturedScene() {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            auto image = std::make_shared<RasterImage>(kSide, kSide);
            for (std::size_t p = 0; p < image->pixels.size(); p += 4)
                std::copy(colours[i].begin(), colours[i].end(), image->pixels.begin() + static_cast<std::ptrdiff_t>(p));
            auto material = render::test::unlitMaterial({1, 1, 1, 1});
            material->baseColorTexture.image = image;
            material->baseColorTexture.sRGB = true;
            images.push_back(image);
            render::test::add(scene->rootNode(),
                              render::test::quadNode(material, 0.5, {i == 0 ? -0.6 : 0.6, 0, 0}));
        }
        render::test::add(scene->rootNode(), camera);
    }

    // The colour drawn at the middle of quad `i` in a picture of the view.
    static QColor drawnAt(const QImage& image, std::size_t i) {
        return image.pixelColor(image.width() / 2 + (i == 0 ? -1 : 1) * image.height() / 4, image.height() / 2);
    }
};

// A new scene is uploaded over several turns of the event loop; the view draws it first
// once it is whole, with the textures' colours. The uploaded pixels leave the CPU, come back
// unchanged when the view goes, and a new view uploads and draws the same picture again.
TEST_F(SceneViewTest, AScenesUploadIsSlicedAndItsPixelsComeBackWhenTheViewGoes) {
    TexturedScene s;
    std::vector<PixelBuffer> originalPixels;
    for (const auto& image : s.images) originalPixels.push_back(image->pixels);

    bool drewWhileUploading = false;
    QObject::connect(view, &SceneView::frameDrawn, view, [&] { drewWhileUploading |= view->isUploadingScene(); });
    view->setScene(s.scene);
    view->setPointOfView(s.camera);
    EXPECT_TRUE(view->isUploadingScene());
    ASSERT_TRUE(test::waitFor([&] { return !view->isUploadingScene(); }, 30000));
    const QImage first = drawnImage();
    EXPECT_FALSE(drewWhileUploading) << "a frame of the scene was drawn before its upload ended";
    ASSERT_FALSE(view->lastDrawError()) << *view->lastDrawError();
    for (std::size_t i = 0; i < s.colours.size(); ++i) {
        SCOPED_TRACE(i);
        const QColor drawn = TexturedScene::drawnAt(first, i);
        EXPECT_NEAR(drawn.red(), s.colours[i][0], 2);
        EXPECT_NEAR(drawn.green(), s.colours[i][1], 2);
        EXPECT_NEAR(drawn.blue(), s.colours[i][2], 2);
        EXPECT_TRUE(s.images[i]->pixels.empty()) << "the uploaded pixels stayed on the CPU";
    }

    // The view goes while the scene lives on: its textures go, the pixels come back; a new
    // view uploads them again.
    delete view;
    for (std::size_t i = 0; i < s.images.size(); ++i)
        EXPECT_TRUE(s.images[i]->pixels == originalPixels[i]) << "image " << i << " did not come back unchanged";
    view = new SceneView();
    window->layout()->addWidget(view);
    view->setScene(s.scene);
    view->setPointOfView(s.camera);
    ASSERT_TRUE(test::waitFor([&] { return view->isVisible() && !view->isUploadingScene(); }, 30000));
    const QImage second = drawnImage();
    for (std::size_t i = 0; i < s.colours.size(); ++i)
        EXPECT_EQ(TexturedScene::drawnAt(second, i), TexturedScene::drawnAt(first, i)) << i;
}

// Records, for each drawing, whether the scene's upload was still under way.
class RecordingSceneView : public SceneView {
public:
    std::vector<bool> drawnWhileUploading;

protected:
    void paintGL() override {
        drawnWhileUploading.push_back(isUploadingScene());
        SceneView::paintGL();
    }
};

// A small scene given to a view before it is first shown is uploaded as soon as the view
// has its context, and the view's first drawing is the scene itself, not a progress frame.
TEST_F(SceneViewTest, ASmallSceneGivenBeforeTheFirstShowingIsTheFirstDrawing) {
    TestScene s;
    delete view;
    auto* fresh = new RecordingSceneView();
    view = fresh;
    fresh->setScene(s.scene);
    fresh->setPointOfView(s.camera);
    EXPECT_TRUE(fresh->isUploadingScene());
    window->layout()->addWidget(fresh);
    ASSERT_TRUE(test::waitFor([&] { return fresh->framesDrawn() > 0; }));
    ASSERT_FALSE(fresh->drawnWhileUploading.empty());
    EXPECT_FALSE(fresh->drawnWhileUploading.front()) << "a progress frame was drawn before the scene";
    ASSERT_FALSE(fresh->lastDrawError()) << *fresh->lastDrawError();
    const QImage image = fresh->grabFramebuffer();
    EXPECT_LE(test::channelDifference(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0)), 2);
}

// The renderer's part of the slicing: with no time at all, each call still makes a step,
// and a large texture takes several calls; the share it reports grows to 1.
TEST_F(SceneViewTest, PreparingASceneAdvancesAStepPerCallEvenWithoutTime) {
    TexturedScene s;
    view->update();
    ASSERT_TRUE(test::waitFor([&] { return view->context() != nullptr; }));
    view->makeCurrent();
    {
        render::Renderer renderer;
        renderer.setScene(s.scene);
        renderer.setPointOfView(s.camera);
        int calls = 0;
        double last = 0;
        for (;;) {
            const auto share = renderer.prepareScene(0, std::chrono::nanoseconds(0));
            ASSERT_TRUE(share) << share.error().message;
            ++calls;
            ASSERT_GE(*share, last);
            last = *share;
            if (*share >= 1 || calls > 10000) break;
        }
        EXPECT_EQ(last, 1.0);
        EXPECT_GT(calls, 4);
        renderer.releaseGpuResources();
    }
    view->doneCurrent();
}

}  // namespace
}  // namespace orvalis::ui
