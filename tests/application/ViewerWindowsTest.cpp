// The viewer's windows on a virtual display: the router handing files to the window manager,
// one window per file opened (the same file twice gives two), closing one window, a model
// that loads and a file that fails, both offering the open-with menu. With
// ORVALIS_SCREENSHOT_DIR set, pictures of the windows are written there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <xcb/xcb.h>

#include "PreviewSceneUI/widgets/OpenWithApplicationMenu.h"
#include "PreviewSceneUI/widgets/ScenePreviewWindowHost.h"
#include "application/FileRouter.h"
#include "application/windows/GltfWindowManager.h"
#include "application/windows/OrvalisWindowView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RasterImage.h"
#include "platform/ui/SceneView.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

using State = PreviewSceneLoadState;

// As the preview window's pictures are compared: a pixel differs when one channel is off by
// more than 20; a picture when more than 0.5 % of its pixels differ.
constexpr int kChannelTolerance = 20;
constexpr double kShareTolerance = 0.005;

void saveScreenshot(const QImage& image, const char* name) {
    const QByteArray dir = qgetenv("ORVALIS_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QString::fromUtf8(dir) + "/" + name);
}

class ViewerWindowsTest : public testing::Test {
protected:
    void TearDown() override {
        auto windows = manager().windows();
        for (auto& [window, _] : windows) window->close();
        FileRouter::shared().openWindowAction = nullptr;
        QApplication::processEvents();
    }
    static GltfWindowManager& manager() { return GltfWindowManager::shared(); }
    static OrvalisWindowView* view(QWidget* window) { return static_cast<OrvalisWindowView*>(window); }

    test::TempDir dir;
};

TEST_F(ViewerWindowsTest, RoutedFilesOpenOneWindowEachAndClosingRemovesExactlyOne) {
    const std::string box = (test::testDataDir() / "models/Box/Box.gltf").string();
    const std::string capital = dir.write("Upper Case.GLTF", "{}");
    FileRouter& router = FileRouter::shared();
    router.route({Url::fileURL(box), Url::fileURL(dir.write("b.glb", "")), Url::fileURL(capital), Url::fileURL(box)});
    EXPECT_TRUE(manager().windows().empty());

    std::vector<QWidget*> opened;
    router.openWindowAction = [&](const Url& url) { opened.push_back(manager().openWindow(url)); };
    router.flush();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(manager().windows().size(), 3u);
    EXPECT_EQ(opened[0]->windowTitle(), "Box.gltf");
    EXPECT_EQ(opened[1]->windowTitle(), "Upper Case.GLTF");
    EXPECT_EQ(opened[2]->windowTitle(), "Box.gltf");
    EXPECT_NE(opened[0], opened[2]);  // the same file twice: two windows
    EXPECT_NE(&view(opened[0])->store(), &view(opened[2])->store());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget* window : opened) {
        EXPECT_EQ(window->size(), QSize(812, 644));
        EXPECT_LE((window->geometry().center() - available.center()).manhattanLength(), 2);
    }

    QPointer<QWidget> closed = opened[0];
    ASSERT_TRUE(opened[0]->close());
    EXPECT_EQ(manager().windows().size(), 2u);
    EXPECT_EQ(manager().windows().count(opened[0]), 0u);
    EXPECT_EQ(manager().windows().count(opened[2]), 1u);
    EXPECT_TRUE(opened[2]->isVisible());
    EXPECT_TRUE(test::waitFor([&] { return closed.isNull(); }, 2000));  // released with its store
}

// The window's own colour, as the X server shows it at `x`, `y` of `window` (through a
// connection of the test's own, once the server has done what the program asked of it).
QColor shownColour(xcb_window_t window, int x, int y) {
    xcb_connection_t* program = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(program, xcb_get_input_focus(program), nullptr));
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    QColor colour;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(own, xcb_get_window_attributes(own, window), nullptr);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        own, xcb_get_image(own, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    if (attributes && image && xcb_get_image_data_length(image) >= 4) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, xcb_get_image_data(image), 4);
        for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(own)); screens.rem; xcb_screen_next(&screens))
            for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths))
                for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                    const xcb_visualtype_t& v = *visuals.data;
                    if (v.visual_id != attributes->visual) continue;
                    const auto part = [pixel](std::uint32_t mask) {
                        return static_cast<int>(std::lround(255.0 * ((pixel & mask) >> std::countr_zero(mask)) /
                                                            (mask >> std::countr_zero(mask))));
                    };
                    colour = QColor(part(v.red_mask), part(v.green_mask), part(v.blue_mask));
                }
    }
    std::free(image);
    std::free(attributes);
    xcb_disconnect(own);
    return colour;
}

// From the moment a viewer window appears, before the program has drawn anything in it (its
// first frame, put together through OpenGL, may come a moment later), it shows its own
// background colour, never black.
TEST_F(ViewerWindowsTest, AWindowShowsItsBackgroundColourFromTheMomentItAppears) {
    QWidget* window = manager().openWindow(Url::fileURL((test::testDataDir() / "models/Duck/Duck.gltf").string()));
    // No event has been handled since the window was shown: nothing of it is drawn yet.
    const QColor background = window->palette().color(QPalette::Window);
    const auto native = static_cast<xcb_window_t>(window->winId());
    for (const QPoint& at : {QPoint(406, 322), QPoint(4, 4), QPoint(807, 639)}) {
        SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
        const QColor shown = shownColour(native, at.x(), at.y());
        ASSERT_TRUE(shown.isValid());
        EXPECT_LE(test::channelDifference(shown, background), 1) << shown.name().toStdString();
    }
}

TEST_F(ViewerWindowsTest, ALoadedModelShowsTheBarWithTheOpenWithMenuUntilItHides) {
    QWidget* window = manager().openWindow(Url::fileURL((test::testDataDir() / "models/Box/Box.gltf").string()));
    // Time for the bar's hide is moved by the test.
    std::vector<std::pair<std::shared_ptr<dispatch::WorkItem>, std::function<void()>>> pending;
    view(window)->host()->setScheduler([&](dispatch::Clock::duration, std::function<void()> work) {
        auto item = std::make_shared<dispatch::WorkItem>();
        pending.emplace_back(item, std::move(work));
        return item;
    });
    ASSERT_TRUE(test::waitFor([&] { return view(window)->store().loadState() == State::loaded; }));
    ScenePreviewWindowHost* host = view(window)->host();
    ASSERT_NE(host->controlBar(), nullptr);
    EXPECT_NE(host->controlBar()->findChild<OpenWithApplicationMenu*>(), nullptr);
    EXPECT_TRUE(host->isControlBarVisible());
    QTest::qWait(300);
    saveScreenshot(window->grab().toImage(), "viewer-loaded-bar-shown.png");

    ASSERT_FALSE(pending.empty());
    auto [item, work] = pending.back();
    ASSERT_FALSE(item->isCancelled());
    work();
    EXPECT_FALSE(host->isControlBarVisible());
    EXPECT_TRUE(test::waitFor([&] { return host->controlBarOpacity() == 0.0; }, 2000));
    saveScreenshot(window->grab().toImage(), "viewer-loaded-bar-hidden.png");
}

TEST_F(ViewerWindowsTest, ANarrowWindowStillHoldsTheWholeControlBar) {
    QWidget* window = manager().openWindow(Url::fileURL((test::testDataDir() / "models/Box/Box.gltf").string()));
    ASSERT_TRUE(test::waitFor([&] { return view(window)->store().loadState() == State::loaded; }));
    QWidget* bar = view(window)->host()->controlBar();
    ASSERT_NE(bar, nullptr);
    window->resize(400, 644);
    QTest::qWait(50);
    EXPECT_GE(window->width(), bar->sizeHint().width());
    EXPECT_EQ(bar->size(), bar->sizeHint());
    EXPECT_TRUE(view(window)->host()->rect().contains(bar->geometry()));
    saveScreenshot(window->grab().toImage(), "viewer-narrow.png");
}

TEST_F(ViewerWindowsTest, AFileThatFailsStillOffersTheOpenWithMenu) {
    const std::string broken = dir.write("Broken.gltf", "{ not json");
    QWidget* window = manager().openWindow(Url::fileURL(broken));
    ASSERT_TRUE(test::waitFor([&] { return view(window)->store().loadState() == State::failed; }));
    ScenePreviewWindowHost* host = view(window)->host();
    EXPECT_EQ(host->controlBar(), nullptr);
    auto* menu = host->mainContent()->findChild<OpenWithApplicationMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->fileURL().path(), Url::fileURL(broken).path());
    EXPECT_EQ(window->windowTitle(), "Broken.gltf");

    // The menu pops up from its button; it always ends with the choose item.
    menu->button()->click();
    QMenu* popup = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible()) popup = m;
        return popup != nullptr;
    }, 2000));
    ASSERT_FALSE(popup->actions().isEmpty());
    EXPECT_EQ(popup->actions().back()->text(), QString::fromUtf8("Open with Other App\u2026"));
    QTest::qWait(200);
    saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "viewer-failed-with-menu.png");
    popup->close();
}

TEST_F(ViewerWindowsTest, TheAnimationMenuListsTheAnimationsAndMovesItsCheck) {
    QWidget* window = manager().openWindow(Url::fileURL((test::testDataDir() / "models/Fox/Fox.gltf").string()));
    ASSERT_TRUE(test::waitFor([&] { return view(window)->store().loadState() == State::loaded; }));
    auto* button = view(window)->host()->topLeadingOverlay()->findChild<QToolButton*>("animationMenu");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->toolTip(), "Animations");
    auto checked = [&] {
        std::vector<bool> marks;
        for (QAction* action : button->menu()->actions()) marks.push_back(!action->icon().isNull());
        return marks;
    };
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));
    // The bar's hide is re-armed (the interaction callback) before the animation changes.
    std::vector<std::int64_t> selectedWhenRearmed;
    view(window)->host()->setScheduler([&](dispatch::Clock::duration, std::function<void()>) {
        selectedWhenRearmed.push_back(view(window)->store().selectedAnimationIndex());
        return std::make_shared<dispatch::WorkItem>();
    });
    button->menu()->actions()[2]->trigger();
    EXPECT_EQ(view(window)->store().selectedAnimationIndex(), 2);
    ASSERT_FALSE(selectedWhenRearmed.empty());
    EXPECT_EQ(selectedWhenRearmed.front(), 0);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));

    // One animation or none: no menu.
    QWidget* box = manager().openWindow(Url::fileURL((test::testDataDir() / "models/Box/Box.gltf").string()));
    ASSERT_TRUE(test::waitFor([&] { return view(box)->store().loadState() == State::loaded; }));
    EXPECT_TRUE(view(box)->host()->topLeadingOverlay()->findChild<QToolButton*>("animationMenu")->isHidden());
}

TEST_F(ViewerWindowsTest, AnAnimatedModelPlaysItsFirstAnimation) {
    QWidget* window = manager().openWindow(Url::fileURL((test::testDataDir() / "models/Fox/Fox.gltf").string()));
    ASSERT_TRUE(test::waitFor([&] { return view(window)->store().loadState() == State::loaded; }));
    EXPECT_EQ(view(window)->store().selectedAnimationIndex(), 0);
    // The scene above the control bar, a second apart: a playing animation has moved it.
    auto scene = [&] {
        const QImage image = window->grab().toImage();
        return image.copy(0, 0, image.width(), image.height() * 3 / 5);
    };
    QTest::qWait(500);
    const QImage first = scene();
    QTest::qWait(1000);
    const QImage second = scene();
    ASSERT_FALSE(first.isNull());
    EXPECT_NE(first, second);
}

TEST_F(ViewerWindowsTest, EmptyFailedAndLoadedWindowsMatchTheirReviewedReferences) {
    const std::string broken = dir.write("Broken.gltf", "{ not json");
    const std::pair<const char*, std::optional<Url>> cases[] = {
        {"empty", std::nullopt},
        {"failed", Url::fileURL(broken)},
        {"Duck", Url::fileURL((test::testDataDir() / "models/Duck/Duck.gltf").string())},
    };
    const QString outputDir = QStringLiteral(ORVALIS_BUILD_DIR "/test-output/viewer");
    QDir().mkpath(outputDir);
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        OrvalisWindowView window(file);
        // The bar's hide never comes: the picture shows it.
        window.host()->setScheduler(
            [](dispatch::Clock::duration, std::function<void()>) { return std::make_shared<dispatch::WorkItem>(); });
        window.resize(812, 644);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (file) {
            ASSERT_TRUE(test::waitFor([&] {
                const State state = window.store().loadState();
                return state == State::loaded || state == State::failed;
            }));
            // A loaded model is drawn whole once its upload, spread over turns of the event
            // loop, is over: on a busy machine that may take longer than the wait below.
            if (const auto* sceneView = window.findChild<ui::SceneView*>()) {
                ASSERT_TRUE(test::waitFor([&] { return !sceneView->isUploadingScene() && sceneView->framesDrawn() > 0; }));
            }
        }
        QTest::qWait(300);
        const QImage actual = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        test::expectMatchesReviewedPicture(
            actual, QString::fromStdString((test::testDataDir() / "viewer" / (std::string(name) + ".png")).string()),
            outputDir + "/" + name + ".png", kChannelTolerance, kShareTolerance);
        if (HasFatalFailure()) return;  // a picture of another size
    }
}

TEST_F(ViewerWindowsTest, AWindowWithoutAFileShowsTheEmptyTextsAndNoMenu) {
    OrvalisWindowView window(std::nullopt);
    window.resize(812, 644);
    window.show();
    EXPECT_TRUE(window.initialLoadDone());
    EXPECT_EQ(window.store().loadState(), State::idle);
    auto* title = window.host()->findChild<QLabel*>("emptyTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "No GLTF File Opened");
    auto* subtitle = window.host()->findChild<QLabel*>("emptySubtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->text(), "Use Ctrl+O or drag a .gltf file onto the app icon.");  // this desktop's shortcut
    EXPECT_EQ(window.findChild<OpenWithApplicationMenu*>(), nullptr);

    // A file given later is opened at once.
    window.setInitialFileURL(Url::fileURL((test::testDataDir() / "models/Box/Box.gltf").string()));
    EXPECT_TRUE(test::waitFor([&] { return window.store().loadState() == State::loaded; }));
}

// From before the window is first shown to the drawn model, the window is one native window:
// the scene view that comes with the model does not make the toolkit replace it.
TEST_F(ViewerWindowsTest, AWindowKeepsItsNativeWindowFromCreationToTheDrawnModel) {
    for (const char* model : {"Box", "CesiumMan"}) {
        SCOPED_TRACE(model);
        OrvalisWindowView window(Url::fileURL((test::testDataDir() / "models" / model / (std::string(model) + ".gltf")).string()));
        window.resize(400, 300);
        const WId created = window.winId();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.winId(), created);
        ASSERT_TRUE(test::waitFor([&] { return window.store().loadState() == State::loaded; }));
        auto* scene = window.findChild<ui::SceneView*>();
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return scene->framesDrawn() > 0; }));
        EXPECT_EQ(window.winId(), created);
        EXPECT_EQ(window.windowHandle()->winId(), created);
    }
}

// A window closed after its model is on the GPU lets go of it at once: the scene goes with
// the window's store, and no texture is read back from the GPU for it first (which, for a
// large model, held the closing window and the program's end for seconds).
TEST_F(ViewerWindowsTest, ClosingAWindowReadsNoTextureOfItsModelBack) {
    std::optional<std::size_t> pixelsWhenFreed;
    {
        OrvalisWindowView window(Url::fileURL((test::testDataDir() / "models/Duck/Duck.gltf").string()));
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return window.store().loadState() == State::loaded; }));
        auto* sceneView = window.findChild<ui::SceneView*>();
        ASSERT_NE(sceneView, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return !sceneView->isUploadingScene() && sceneView->framesDrawn() > 0; }));

        // An image of the test's own in place of the model's texture, held by the model alone:
        // its next drawing uploads it and keeps its pixels only on the GPU.
        std::weak_ptr<RasterImage> watched;
        {
            auto image = std::shared_ptr<RasterImage>(new RasterImage(32, 32), [&](RasterImage* freed) {
                pixelsWhenFreed = freed->pixels.size();
                delete freed;
            });
            std::fill(image->pixels.begin(), image->pixels.end(), std::uint8_t{180});
            int replaced = 0;
            window.store().scene()->rootNode()->walk([&](scenegraph::Node& node) {
                if (!node.geometry()) return;
                for (const auto& material : node.geometry()->materials)
                    if (material->baseColorTexture.image) {
                        material->baseColorTexture.image = image;
                        ++replaced;
                    }
            });
            ASSERT_GT(replaced, 0);
            watched = image;
        }
        sceneView->update();
        ASSERT_TRUE(test::waitFor([&] {
            const auto image = watched.lock();
            return image && image->pixels.empty();
        }));
    }
    ASSERT_TRUE(pixelsWhenFreed.has_value()) << "the model outlived its window";
    EXPECT_EQ(*pixelsWhenFreed, 0u) << "the texture was read back from the GPU as the window closed";
}

// The .gltf playback step lets the scene's time run; a model without animations still
// costs no frames once it is drawn, one that walks keeps drawing.
TEST_F(ViewerWindowsTest, AStillModelDrawsNoFramesAtRestAndAWalkingOneKeepsDrawing) {
    const struct {
        const char* model;
        bool animates;
    } cases[] = {{"Box", false}, {"CesiumMan", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        QWidget* window =
            manager().openWindow(Url::fileURL((test::testDataDir() / "models" / c.model / (std::string(c.model) + ".gltf")).string()));
        ASSERT_TRUE(test::waitFor([&] { return view(window)->store().loadState() == State::loaded; }));
        auto* scene = window->findChild<ui::SceneView*>();
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(scene->isPlaying());
        ASSERT_TRUE(test::waitFor([&] { return scene->framesDrawn() > 0; }));
        QTest::qWait(400);  // the control bar's fade and the first notices are over
        const long long before = scene->framesDrawn();
        QTest::qWait(400);
        const long long drawn = scene->framesDrawn() - before;
        if (c.animates)
            EXPECT_GE(drawn, 3);
        else
            EXPECT_EQ(drawn, 0);
        window->close();
        QApplication::processEvents();
    }
}

TEST_F(ViewerWindowsTest, AFileGivenBeforeTheFirstShowIsOpenedOnceByThatShow) {
    OrvalisWindowView window(std::nullopt);
    window.setInitialFileURL(Url::fileURL((test::testDataDir() / "models/Box/Box.gltf").string()));
    EXPECT_EQ(window.store().loadState(), State::idle);  // not yet: the first show opens it
    EXPECT_FALSE(window.initialLoadDone());
    window.resize(812, 644);
    window.show();
    EXPECT_TRUE(window.initialLoadDone());
    EXPECT_NE(window.store().loadState(), State::idle);
    EXPECT_TRUE(test::waitFor([&] { return window.store().loadState() == State::loaded; }));
}

TEST_F(ViewerWindowsTest, TheAnimationMenusTooltipIsLocalized) {
    const std::string previous = Bundle::main().bundleURL().empty() ? std::string() : Bundle::main().bundleURL().path();
    dir.write("Orvalis.app/Resources/zh-Hans.lproj/Localizable.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>Animations</key><string>\u52a8\u753b</string></dict></plist>\n");
    Bundle::setMainBundlePath(dir.str() + "/Orvalis.app");
    test::ScopedEnv language("LANGUAGE", "zh_CN");
    QWidget* window = manager().openWindow(Url::fileURL((test::testDataDir() / "models/Fox/Fox.gltf").string()));
    auto* button = view(window)->host()->topLeadingOverlay()->findChild<QToolButton*>("animationMenu");
    Bundle::setMainBundlePath(previous);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QString::fromUtf8("\u52a8\u753b"));
    EXPECT_EQ(button->accessibleName(), QString::fromUtf8("\u52a8\u753b"));  // what a screen reader says
}

}  // namespace
}  // namespace orvalis
