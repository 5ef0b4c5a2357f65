// The camera control bar over the viewer's own store on a virtual display: the presses
// reach the store after the bar's callback, and the bar floats over a loaded model.
#include "PreviewSceneUI/widgets/CameraControlBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "PreviewSceneUI/widgets/SceneKitPreviewView.h"
#include "WidgetTestSupport.h"
#include "platform/foundation/Bundle.h"

namespace orvalis {
namespace {

class CameraControlBarTest : public testing::Test {
protected:
    void SetUp() override {
        defaults.removeObject("cameraLabelStyle");
        store = OrvalisStore::create(defaults);
    }
    void TearDown() override { test::settle(); }

    void show() {
        bar = std::make_unique<CameraControlBar>(store, [this] { ++interactions; }, nullptr, nullptr, defaults);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }

    test::IsolatedHome home;
    UserDefaults defaults{"com.example.CameraControlBarTest"};
    std::shared_ptr<OrvalisStore> store;
    std::unique_ptr<CameraControlBar> bar;
    int interactions = 0;
};

TEST_F(CameraControlBarTest, ThePressesCallTheCallbackFirstThenTheStore) {
    show();
    bool orthographicAtCallback = true;
    bar.reset();
    bar = std::make_unique<CameraControlBar>(store, [&] {
        ++interactions;
        orthographicAtCallback = store->isOrthographic();
    }, nullptr, nullptr, defaults);
    bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));

    QTest::mouseClick(bar->projectionButton(), Qt::LeftButton);
    EXPECT_FALSE(orthographicAtCallback);  // the store had not flipped yet
    EXPECT_TRUE(store->isOrthographic());
    ASSERT_TRUE(store->pendingCameraAction());
    EXPECT_TRUE(store->pendingCameraAction()->isToggleOrthographic());
    EXPECT_EQ(bar->projectionButton()->iconSource(), ControlButton::IconSource::asset("Orthographic"));
    EXPECT_TRUE(bar->projectionButton()->isActive());

    QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
    EXPECT_TRUE(store->pendingCameraAction()->isReset());
    QTest::mouseClick(bar->lightingButton(), Qt::LeftButton);
    EXPECT_EQ(store->lightIntensity(), 1.6);
    QTest::mouseClick(bar->orientationButtons()[2], Qt::LeftButton);
    EXPECT_EQ(store->pendingCameraAction()->orientation(), ViewOrientation::top);
    EXPECT_EQ(interactions, 4);
}

// The viewer's arrangement: the scene view fills the window and the bar floats over it at
// the bottom. Pictures are written to $ORVALIS_SCREENSHOT_DIR when it is set.
TEST_F(CameraControlBarTest, TheBarFloatsOverALoadedModelInLightAndDarkPalettes) {
    Bundle::setRunsAsExtensionForTesting(false);
    const Url duck = Url::fileURL((test::testDataDir() / "models" / "Duck" / "Duck.gltf").string());
    ASSERT_TRUE(test::openAndWait(*store, duck));
    Bundle::setRunsAsExtensionForTesting(std::nullopt);
    defaults.setString("cameraLabelStyle", "Chinese");

    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(36, 36, 38));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
    const std::pair<const char*, QPalette> palettes[] = {{"light", QApplication::palette()}, {"dark", dark}};
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        QWidget window;
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new SceneKitPreviewView(store);
        layout->addWidget(view);
        auto* shown = new CameraControlBar(store, [] {}, nullptr, &window, defaults);
        window.resize(620, 420);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        shown->adjustSize();
        shown->move((window.width() - shown->width()) / 2, window.height() - shown->height() - 8);
        shown->raise();
        store->setLightIntensity(1.6);  // the light button in its accent look
        const bool orthographic = std::string(name) == "dark";  // and the projection's two icons
        if (orthographic) store->toggleOrthographic();
        ASSERT_TRUE(view->sceneView());
        const long long frames = view->sceneView()->framesDrawn();
        ASSERT_TRUE(test::waitFor([&] { return view->sceneView()->framesDrawn() > frames; }));
        test::settle();
        const QImage image = window.grab().toImage();
        if (const char* folder = std::getenv("ORVALIS_SCREENSHOT_DIR"))
            image.save(QString::fromUtf8(folder) + "/control-bar-" + name + ".png");

        const QColor windowColour = palette.color(QPalette::Window);
        // The model shows in the middle, the window's colour around it.
        EXPECT_GT(test::channelDifference(image.pixelColor(image.width() / 2, image.height() / 2 - 30), windowColour), 30);
        EXPECT_LE(test::channelDifference(image.pixelColor(4, 4), windowColour), 2);
        // Inside the capsule, left of the first button: the material over the window colour.
        const QPoint padding =
            shown->mapTo(&window, QPoint(shown->resetButton()->x() - 8, shown->resetButton()->geometry().center().y()));
        EXPECT_LE(test::channelDifference(image.pixelColor(padding), windowColour), 3);
        // The captions are drawn in the primary colour.
        const QRect caption(shown->mapTo(&window, shown->orientationButtons().front()->geometry().topLeft()), QSize(32, 32));
        int closest = 255;
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x)
                closest = std::min(closest, test::channelDifference(image.pixelColor(x, y), palette.color(QPalette::WindowText)));
        EXPECT_LE(closest, 40);
        store->setLightIntensity(1.0);
        if (orthographic) store->toggleOrthographic();
        test::settle();
    }
}

}  // namespace
}  // namespace orvalis
