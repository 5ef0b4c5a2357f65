// The window host on a virtual display, over a hand-driven store: its layers in each load
// state and the control bar's auto-hide, with time moved by the test (the delayed hide is
// taken from a scheduler the test fires itself).
#include "PreviewSceneUI/widgets/ScenePreviewWindowHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "PreviewSceneUI/widgets/MouseActivityTrackingView.h"
#include "PreviewSceneUI/widgets/SceneKitPreviewView.h"
#include "PreviewSceneUI/widgets/WindowChrome.h"
#include "platform/ui/OpenGLSupport.h"
#include "platform/ui/SceneView.h"
#include "render/RenderTestScenes.h"
#include "support/FakePreviewStore.h"
#include "support/GuiTestSupport.h"

namespace orvalis {
namespace {

using State = PreviewSceneLoadState;
using test::FakePreviewStore;

// Stands for the scene view: counts the presses that reach it.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    // The event is ignored and any button counts, so a single left click adds exactly one.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Delayed work that runs only when the test fires it.
struct ManualScheduler {
    // One piece of scheduled work. The delay is kept so a test can check its value (2800 ms for
    // the hide). The work runs only on fire(). The item is shared with the host, which cancels it
    // through that pointer.
    struct Entry {
        dispatch::Clock::duration delay;
        std::function<void()> work;
        std::shared_ptr<dispatch::WorkItem> item;
    };
    // Holds every entry scheduled since the last fire(), cancelled ones included, so
    // pendingCount() has to skip the cancelled ones.
    std::vector<Entry> entries;

    // The returned lambda captures this, so the scheduler must outlive any host that uses it. The
    // fixture declares clock before host, so host is destroyed first.
    ScenePreviewWindowHost::Scheduler scheduler() {
        return [this](dispatch::Clock::duration delay, std::function<void()> work) {
            // The same WorkItem goes both to the host and into the entry, so a cancel by the host
            // is seen here without any call back into this scheduler.
            auto item = std::make_shared<dispatch::WorkItem>();
            entries.push_back({delay, std::move(work), item});
            return item;
        };
    }
    // Counts uncancelled entries only. For example, two showControlBar calls leave two entries
    // with the first cancelled, which counts as 1.
    std::size_t pendingCount() const {
        std::size_t count = 0;
        for (const Entry& entry : entries) count += entry.item->isCancelled() ? 0 : 1;
        return count;
    }
    // Runs every pending item scheduled so far, as the main queue would once its time came.
    void fire() {
        // The list is swapped out before any work runs. Work scheduled while firing, such as a
        // hover re-check that schedules the next hide, lands in the fresh list and waits for the
        // next fire(). That is why the hover tests see exactly one pending entry after each
        // firing. It also keeps push_back from invalidating the loop.
        std::vector<Entry> due;
        due.swap(entries);
        // Cancelled entries are dropped here without running, and the swap means they are gone
        // after this call.
        for (Entry& entry : due)
            if (!entry.item->isCancelled()) entry.work();
    }
};

std::shared_ptr<scenegraph::Scene> aScene() { return std::make_shared<scenegraph::Scene>(); }

class ScenePreviewWindowHostTest : public testing::Test {
protected:
    // Runs before every test, so a maker replaced inside one test is restored for the next.
    void SetUp() override {
        // The pointer rests away from where the windows appear.
        QCursor::setPos(1279, 1023);
        // The maker is set through the class, not through an instance, and it captures the
        // fixture's this. It is therefore reinstalled in each SetUp so that it never points at a
        // finished fixture.
        ScenePreviewWindowHost::setSceneViewMaker([this](const std::shared_ptr<ScenePreviewWindowHost::Store>&, std::shared_ptr<scenegraph::Scene>) {
            auto* view = new PressCounter;
            view->setObjectName("sceneView");
            // Each made view overwrites sceneView. Because it is a QPointer, it reads null once
            // the host deletes the view.
            sceneView = view;
            return view;
        });
    }

    // Makes the host in form 1 (the form the document window uses) and shows it.
    void makeHost() {
        // The arguments are the store, the empty-window title and subtitle, and three makers: a
        // corner label, a top-leading button that calls the given interaction on click, and an
        // accessory button named "accessory" that the tests look up by name.
        host = std::make_unique<ScenePreviewWindowHost>(
            store, "Nothing Open", "Open a file.", [](ScenePreviewWindowHost::Store&) { return new QLabel("corner"); },
            [](ScenePreviewWindowHost::Store&, std::function<void()> interaction) {
                auto* button = new QPushButton("menu");
                button->setObjectName("topLeading");
                QObject::connect(button, &QPushButton::clicked, [interaction] { interaction(); });
                return button;
            },
            [](ScenePreviewWindowHost::Store&, std::function<void()>) {
                auto* accessory = new QPushButton("open with");
                accessory->setObjectName("accessory");
                return accessory;
            });
        // Installed before the store changes in any test body, so every hide the host schedules
        // from then on lands in clock instead of a real queue.
        host->setScheduler(clock.scheduler());
        // A fixed size keeps the bar's centre and the click point (300, 200) inside the window in
        // the pointer tests.
        host->resize(812, 644);
        host->show();
        // Geometry and real mouse events are only reliable once the window is exposed, so the test
        // stops here if it never is.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // Goes through loading with a file URL and then loaded, in that order. The second call passes
    // no URL.
    void load() {
        store->set(State::loading, nullptr, Url::fileURL("/models/Box Model.gltf"));
        store->set(State::loaded, aScene());
    }

    std::shared_ptr<FakePreviewStore> store = std::make_shared<FakePreviewStore>();
    ManualScheduler clock;
    std::unique_ptr<ScenePreviewWindowHost> host;
    QPointer<PressCounter> sceneView;
};

TEST_F(ScenePreviewWindowHostTest, ShowsOneMainLayerPerLoadState) {
    makeHost();
    // Looks the name up among all descendants of the host, not just its direct children.
    auto named = [&](const char* name) { return host->findChild<QWidget*>(name) != nullptr; };

    // Empty window: the texts, no bar, no progress, an empty title.
    EXPECT_TRUE(named("emptyTitle"));
    EXPECT_EQ(host->findChild<QLabel*>("emptySubtitle")->text(), "Open a file.");
    EXPECT_EQ(host->controlBar(), nullptr);
    EXPECT_EQ(host->progressIndicator(), nullptr);
    // One turn of the event loop, so a title update made later than the state change would already
    // show. The empty window still has an empty title.
    QTest::qWait(1);
    EXPECT_EQ(host->windowTitle(), "");

    store->set(State::loading, nullptr, Url::fileURL("/models/Box Model.gltf"));
    EXPECT_NE(host->progressIndicator(), nullptr);
    EXPECT_FALSE(named("emptyTitle"));
    EXPECT_EQ(host->controlBar(), nullptr);
    // The title is the URL's last path component, so "/models/Box Model.gltf" gives "Box
    // Model.gltf". The test waits up to 2000 ms for it instead of checking at once.
    EXPECT_TRUE(test::waitFor([&] { return host->windowTitle() == "Box Model.gltf"; }, 2000));

    store->set(State::failed);
    EXPECT_EQ(host->progressIndicator(), nullptr);
    EXPECT_TRUE(named("failureSymbol"));
    EXPECT_EQ(host->controlBar(), nullptr);
    // The failed state still offers the accessory (the open-with control).
    EXPECT_NE(host->mainContent()->findChild<QWidget*>("accessory"), nullptr);

    store->set(State::loaded, aScene());
    EXPECT_FALSE(named("failureSymbol"));
    // Once loaded, the main content is the very widget the fixture's maker returned.
    EXPECT_EQ(host->mainContent(), sceneView.data());
    ASSERT_NE(host->controlBar(), nullptr);
    EXPECT_NE(host->controlBar()->findChild<QWidget*>("accessory"), nullptr);
    EXPECT_EQ(host->progressIndicator(), nullptr);
}

// With the kit's own scene view, a loaded scene is uploaded to the GPU before it is drawn: the
// window keeps the one indicator it showed while the file loaded until the scene's first
// picture, and the view draws nothing but the background meanwhile (no second indicator).
TEST_F(ScenePreviewWindowHostTest, OneIndicatorFromTheLoadToTheScenesFirstPicture) {
    ScenePreviewWindowHost::setSceneViewMaker(
        [](const std::shared_ptr<ScenePreviewWindowHost::Store>& store, std::shared_ptr<scenegraph::Scene>) {
            return new SceneKitPreviewView(store);
        });
    makeHost();
    store->set(State::loading, nullptr, Url::fileURL("/models/Textured.gltf"));
    // Kept in a QPointer so the later check can see the indicator being deleted, not just taken
    // out of the host.
    QPointer<QWidget> indicator = host->progressIndicator();
    ASSERT_NE(indicator, nullptr);

    // Two large textures: their upload takes several turns of the event loop.
    auto scene = aScene();
    // Two quads, at x = -0.6 and x = 0.6, each with its own 2048×2048 texture.
    for (const double x : {-0.6, 0.6}) {
        auto image = std::make_shared<RasterImage>(2048, 2048);
        // Every byte is set to one value: 60 for the left quad and 220 for the right.
        std::fill(image->pixels.begin(), image->pixels.end(), std::uint8_t{x < 0 ? 60 : 220});
        auto material = render::test::unlitMaterial({1, 1, 1, 1});
        material->baseColorTexture.image = image;
        render::test::add(scene->rootNode(), render::test::quadNode(material, 0.5, {x, 0, 0}));
    }
    auto camera = render::test::cameraNode(true, 1.2);
    // The camera is named with the view's own cameraNodeName constant.
    camera->setName(SceneKitPreviewView::cameraNodeName);
    render::test::add(scene->rootNode(), camera);
    store->set(State::loaded, scene);
    auto* view = host->findChild<ui::SceneView*>();
    ASSERT_NE(view, nullptr);
    // Checked straight after the loaded state is set, with no event loop turn in between, so the
    // indicator from the loading state must still be the same object.
    EXPECT_FALSE(indicator.isNull()) << "the indicator went before the scene was drawn";
    EXPECT_EQ(host->progressIndicator(), indicator.data());

    // A picture of the view while it uploads: the window's background alone.
    const QImage uploading = view->grabFramebuffer();
    ASSERT_TRUE(view->isUploadingScene()) << "the upload was over before the test could look at it";
    ASSERT_FALSE(uploading.isNull());
    const QColor background = view->palette().color(QPalette::Window);
    // Scans the whole middle row, which crosses both quads. Every pixel must be within 1 of the
    // window background, so no part of the scene and no second indicator may be drawn.
    for (int x = 0; x < uploading.width(); ++x)
        ASSERT_LE(test::channelDifference(uploading.pixelColor(x, uploading.height() / 2), background), 1) << x;

    // Allows up to 30 s for the upload to finish and at least one frame to be drawn. Only after
    // that may the indicator go.
    ASSERT_TRUE(test::waitFor([&] { return !view->isUploadingScene() && view->framesDrawn() > 0; }, 30000));
    EXPECT_TRUE(test::waitFor([&] { return host->progressIndicator() == nullptr; }, 2000));
    EXPECT_TRUE(indicator.isNull());
}

// Where OpenGL views cannot be shown, the window holds none (the toolkit would crash at its
// first frame): a window with a file says why in words in place of the scene, shows no
// progress or control bar, and still offers the file to other applications.
TEST_F(ScenePreviewWindowHostTest, WithoutOpenGLAWindowSaysSoInPlaceOfTheScene) {
    // A guard that makes OpenGL report as unavailable for this test. Its destructor restores
    // normal support even when an ASSERT ends the test early.
    struct NoOpenGL {
        NoOpenGL() { ui::setOpenGLSupportForTesting(fail(ui::kOpenGLErrorDomain, ui::kOpenGLUnavailable, "No OpenGL here.")); }
        ~NoOpenGL() { ui::setOpenGLSupportForTesting(std::nullopt); }
    } noOpenGL;
    ScenePreviewWindowHost::setSceneViewMaker(
        [](const std::shared_ptr<ScenePreviewWindowHost::Store>& store, std::shared_ptr<scenegraph::Scene>) {
            return new SceneKitPreviewView(store);
        });
    makeHost();
    // With no file open yet, the host holds no OpenGL widget at all, not even a hidden one.
    EXPECT_TRUE(host->findChildren<QOpenGLWidget*>().isEmpty());
    EXPECT_NE(host->findChild<QLabel*>("emptyTitle"), nullptr);  // no file: the usual texts

    // The three states are entered in this order, and each must end in the same text-only content.
    const std::pair<const char*, std::function<void()>> states[] = {
        {"loading", [&] { store->set(State::loading, nullptr, Url::fileURL("/models/Box.gltf")); }},
        {"loaded", [&] { store->set(State::loaded, aScene()); }},
        {"failed", [&] { store->set(State::failed); }},
    };
    for (const auto& [name, enter] : states) {
        SCOPED_TRACE(name);
        enter();
        // Lets deferred layer changes settle before the widget tree is inspected.
        QApplication::processEvents();
        EXPECT_TRUE(host->findChildren<QOpenGLWidget*>().isEmpty());
        ASSERT_NE(host->mainContent(), nullptr);
        EXPECT_EQ(host->mainContent()->objectName(), "openGLUnavailableContent");
        const auto* message = host->mainContent()->findChild<QLabel*>("failureMessage");
        ASSERT_NE(message, nullptr);
        // The message shown is the text of the failure passed to setOpenGLSupportForTesting.
        EXPECT_EQ(message->text(), "No OpenGL here.");
        EXPECT_NE(host->mainContent()->findChild<QWidget*>("accessory"), nullptr);
        EXPECT_EQ(host->progressIndicator(), nullptr);
        EXPECT_EQ(host->controlBar(), nullptr);
    }
}

TEST_F(ScenePreviewWindowHostTest, BarShownAfterLoadHidesAfterTheDelayAndComesBackOnMovement) {
    makeHost();
    load();
    EXPECT_TRUE(host->isControlBarVisible());
    ASSERT_EQ(clock.pendingCount(), 1u);
    // The expected 2800 ms is cast to the scheduler's duration type so the comparison is exact.
    EXPECT_EQ(clock.entries.back().delay, std::chrono::duration_cast<dispatch::Clock::duration>(std::chrono::milliseconds(2800)));

    // Running the pending hide stands in for the delay having passed.
    clock.fire();
    EXPECT_FALSE(host->isControlBarVisible());
    // The bar fades out over 0.2 s.
    EXPECT_TRUE(test::waitFor([&] { return host->controlBarOpacity() == 0.0; }, 2000));

    host->trackingView()->setFocus();
    host->showControlBar();  // what pointer movement does
    EXPECT_TRUE(host->isControlBarVisible());
    // Showing the bar again schedules exactly one new hide.
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_TRUE(test::waitFor([&] { return host->controlBarOpacity() == 1.0; }, 2000));
}

// Each show cancels the previous hide before scheduling a new one, so two shows leave one pending
// hide, not two.
TEST_F(ScenePreviewWindowHostTest, MovementRestartsTheDelayWithOnePendingHide) {
    makeHost();
    load();
    host->showControlBar();
    host->showControlBar();
    EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST_F(ScenePreviewWindowHostTest, HoverKeepsTheBarUntilThePointerLeavesIt) {
    makeHost();
    load();
    // The same checks run once for hovering the bar and once for the top-leading overlay. Either
    // one must hold the bar.
    for (bool overBar : {true, false}) {
        SCOPED_TRACE(overBar ? "control bar" : "top-leading overlay");
        auto hover = [&](bool on) {
            overBar ? host->setHoveringControlBar(on) : host->setHoveringTopLeadingOverlay(on);
        };
        hover(true);
        // While hovering, each firing keeps the bar and schedules one new check, so exactly one
        // hide stays pending.
        for (int check = 0; check < 3; ++check) {
            clock.fire();
            EXPECT_TRUE(host->isControlBarVisible());
            EXPECT_EQ(clock.pendingCount(), 1u);  // checked again a full delay later
        }
        // Ending the hover does not hide at once. The bar goes at the next firing.
        hover(false);
        EXPECT_TRUE(host->isControlBarVisible());
        clock.fire();
        EXPECT_FALSE(host->isControlBarVisible());
        // Shows the bar again so the second round starts visible with one hide pending.
        host->showControlBar();
    }
}

TEST_F(ScenePreviewWindowHostTest, RealPointerEnteringTheBarKeepsIt) {
    makeHost();
    load();
    // The real pointer is moved over the bar first. The synthetic enter event then matches where
    // the pointer actually is.
    QTest::mouseMove(host.get(), host->controlBar()->geometry().center());
    // The local, scene and global positions are all (1, 1).
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(host->controlBar(), &enter);
    EXPECT_TRUE(host->isHoveringControlBar());
    clock.fire();
    EXPECT_TRUE(host->isControlBarVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(host->controlBar(), &leave);
    EXPECT_FALSE(host->isHoveringControlBar());
    clock.fire();
    EXPECT_FALSE(host->isControlBarVisible());
}

// Leaving the window hides the bar at once, clears both hover flags and cancels the pending hide,
// even while both hovers were set.
TEST_F(ScenePreviewWindowHostTest, PointerExitHidesAtOnceAndClearsHover) {
    makeHost();
    load();
    host->setHoveringControlBar(true);
    host->setHoveringTopLeadingOverlay(true);
    host->handlePointerExit();
    EXPECT_FALSE(host->isControlBarVisible());
    EXPECT_FALSE(host->isHoveringControlBar());
    EXPECT_FALSE(host->isHoveringTopLeadingOverlay());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ScenePreviewWindowHostTest, TrackingLayerReportsPointerMovesAndWindowExitWhileActive) {
    makeHost();
    load();
    // The tracking layer reports only for the active window, so the window is activated before any
    // move is sent.
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    clock.fire();
    ASSERT_FALSE(host->isControlBarVisible());

    // A move over the scene view (not over the tracking layer itself) shows the bar.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The move is sent to the scene view, not to the tracking layer. The bar showing proves that
    // moves over the view still reach the host.
    QApplication::sendEvent(sceneView.data(), &move);
    EXPECT_TRUE(host->isControlBarVisible());
    EXPECT_EQ(clock.pendingCount(), 1u);
    // Mouse tracking is on for the scene view, so moves with no button pressed are delivered to
    // it.
    EXPECT_TRUE(sceneView->hasMouseTracking());

    QEvent leave(QEvent::Leave);
    // A leave on the host window itself hides the bar at once and leaves nothing pending.
    QApplication::sendEvent(host.get(), &leave);
    EXPECT_FALSE(host->isControlBarVisible());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ScenePreviewWindowHostTest, HiddenBarLetsClicksThroughToTheScene) {
    makeHost();
    load();
    const QPoint onBar = host->controlBar()->geometry().center();
    // The pointer is moved onto the bar first, so the bar sees the pointer before it is clicked.
    QTest::mouseMove(host->windowHandle(), onBar);
    // A visible bar takes the click.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, onBar);
    EXPECT_EQ(sceneView->presses, 0);
    clock.fire();
    ASSERT_FALSE(host->isControlBarVisible());
    // Same point, but the bar is now hidden, so the press reaches the scene view.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, onBar);
    EXPECT_EQ(sceneView->presses, 1);
    // The tracking layer never takes a click either.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(sceneView->presses, 2);
}

// A host built over an already loaded store shows its bar but schedules no hide until the first
// activity.
TEST_F(ScenePreviewWindowHostTest, HostMadeOverALoadedStoreSchedulesNoHideUntilActivity) {
    store->set(State::loaded, aScene(), Url::fileURL("/models/a.gltf"));
    makeHost();
    ASSERT_NE(host->controlBar(), nullptr);
    EXPECT_TRUE(host->isControlBarVisible());
    EXPECT_EQ(clock.pendingCount(), 0u);
    host->showControlBar();
    EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST_F(ScenePreviewWindowHostTest, LeavingLoadedCancelsTheHideAndResetsTheBar) {
    makeHost();
    load();
    clock.fire();
    ASSERT_FALSE(host->isControlBarVisible());
    host->showControlBar();
    ASSERT_EQ(clock.pendingCount(), 1u);

    // Leaving the loaded state cancels the pending hide and resets the bar to visible.
    store->set(State::loading, nullptr, Url::fileURL("/models/other.gltf"));
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_TRUE(host->isControlBarVisible());
    host->showControlBar();  // nothing while not loaded
    EXPECT_EQ(clock.pendingCount(), 0u);

    // Entering loaded again schedules a fresh hide and puts the opacity back to 1.0.
    store->set(State::loaded, aScene());
    EXPECT_TRUE(host->isControlBarVisible());
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_DOUBLE_EQ(host->controlBarOpacity(), 1.0);
}

TEST_F(ScenePreviewWindowHostTest, DestroyingTheHostCancelsThePendingHide) {
    makeHost();
    load();
    ASSERT_EQ(clock.pendingCount(), 1u);
    // Destroying the host cancels its pending item in the shared WorkItem.
    host.reset();
    EXPECT_EQ(clock.pendingCount(), 0u);
    // The entry is cancelled, so fire() drops it and its captured work never runs against the
    // destroyed host.
    clock.fire();  // a late firing finds no host and does nothing
}

TEST_F(ScenePreviewWindowHostTest, ShorterFormsLeaveTheOverlaysEmpty) {
    // Made with only a title and a subtitle, and never shown. The tests that use makeHost are not
    // affected.
    host = std::make_unique<ScenePreviewWindowHost>(store, "t", "s");
    host->setScheduler(clock.scheduler());
    store->set(State::loaded, aScene(), Url::fileURL("/a.gltf"));
    ASSERT_NE(host->controlBar(), nullptr);
    // Without an accessory maker the bar has no accessory.
    EXPECT_EQ(host->controlBarAccessory(), nullptr);
    EXPECT_TRUE(host->topLeadingOverlay()->findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(host->topTrailingOverlay()->findChildren<QWidget*>().isEmpty());
}

TEST_F(ScenePreviewWindowHostTest, AMenuOpenedFromTheBarKeepsItShownUntilTheMenuCloses) {
    makeHost();
    load();
    // Parented to the accessory, so the menu belongs to the host's window.
    auto* menu = new QMenu(host->controlBarAccessory());
    menu->addAction("Other App");
    menu->popup(host->mapToGlobal(QPoint(400, 300)));
    ASSERT_TRUE(test::waitFor([&] { return menu->isVisible(); }, 2000));
    // The pointer goes from the bar onto the menu, which is a window of its own.
    host->setHoveringControlBar(false);
    host->handlePointerExit();
    EXPECT_TRUE(host->isControlBarVisible());
    // While the menu is open, each firing keeps the bar and schedules one new hide.
    for (int check = 0; check < 2; ++check) {
        clock.fire();
        EXPECT_TRUE(host->isControlBarVisible());
        EXPECT_EQ(clock.pendingCount(), 1u);
    }
    // Once the menu is closed, the next firing hides the bar.
    menu->close();
    clock.fire();
    EXPECT_FALSE(host->isControlBarVisible());

    // A menu of some other window does not hold the bar.
    host->showControlBar();
    // This menu has no parent, so it belongs to no window of the host and does not hold the bar.
    QMenu elsewhere;
    elsewhere.addAction("x");
    elsewhere.popup(QPoint(20, 20));
    ASSERT_TRUE(test::waitFor([&] { return elsewhere.isVisible(); }, 2000));
    clock.fire();
    EXPECT_FALSE(host->isControlBarVisible());
    elsewhere.close();
}

TEST(MouseActivityTrackingViewTest, ReportsOnlyForItsActiveWindowAndOnlyWhenTheWindowItselfIsLeft) {
    QWidget window;
    window.resize(300, 200);
    auto* child = new QWidget(&window);
    child->setGeometry(10, 10, 100, 100);
    // The tracking view is made after the child, so the child is the earlier sibling.
    auto* tracking = new MouseActivityTrackingView(&window);
    std::vector<std::string> reports;
    // The callbacks are, in order, for a move, an enter and an exit. Each one records its name so
    // the order of reports can be compared.
    tracking->setCallbacks([&] { reports.push_back("moved"); }, [&] { reports.push_back("entered"); },
                           [&] { reports.push_back("exited"); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget other;
    other.setGeometry(400, 400, 100, 100);
    other.show();
    other.activateWindow();
    // The other window is made active, so the tracking view's window starts inactive.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    // A move at (x, 20) in the target's own coordinates, with the global position mapped from it.
    auto move = [&](QWidget* target, int x) {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, 20), target->mapToGlobal(QPointF(x, 20)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    auto leave = [&](QWidget* target) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(target, &event);
    };
    // Inactive: nothing is reported.
    move(child, 30);
    leave(&window);
    EXPECT_TRUE(reports.empty());

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    move(child, 40);
    EXPECT_EQ(reports, (std::vector<std::string>{"moved"}));
    // A leave sent to the child is not reported, because the pointer is still inside the window.
    leave(child);  // from the child onto the window: still inside
    EXPECT_EQ(reports, (std::vector<std::string>{"moved"}));
    // Only a leave sent to the window itself is reported as an exit.
    leave(&window);
    EXPECT_EQ(reports, (std::vector<std::string>{"moved", "exited"}));
}

TEST(WindowChromeTest, BridgesOutsideAWindowDoNothing) {
    QWidget lone;
    // A parentless widget that is never shown: the style call leaves its title empty.
    WindowStyleAccessor::applyWindowStyle("title", &lone);
    EXPECT_EQ(lone.windowTitle(), "");
    bool reported = false;
    // For the same widget the top-inset reader never calls its callback.
    WindowTopInsetReader::reportTopInset([&](double) { reported = true; }, &lone);
    EXPECT_FALSE(reported);

    QWidget window;
    auto* child = new QWidget(&window);
    // For a child widget, the title goes to the window that holds it.
    WindowStyleAccessor::applyWindowStyle("model.gltf", child);
    EXPECT_EQ(window.windowTitle(), "model.gltf");
}

}  // namespace
}  // namespace orvalis
