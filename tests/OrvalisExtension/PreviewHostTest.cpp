// The preview program's window: its arguments, its size and title, moving from file to
// file with the keys, and a request's error shown in words and logged.
#include "platform/quicklook/PreviewHost.h"

#include <gtest/gtest.h>

#include <QTest>

#include "PreviewTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"

namespace orvalis::test {
namespace {

// Plain paths and file URIs are accepted, percent escapes are decoded and relative paths are made
// absolute. An empty list, any flag or a non-file scheme fails the whole parse.
TEST(PreviewHostArgumentsTest, TakesPathsAndFileUrisAndRefusesTheRest) {
    const auto files = quicklook::parsePreviewHostArguments({"/tmp/a.gltf", "file:///tmp/b%20c.gltf", "rel/d.gltf"});
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ((*files)[0].path(), "/tmp/a.gltf");
    EXPECT_EQ((*files)[1].path(), "/tmp/b c.gltf");
    EXPECT_EQ((*files)[2].path().front(), '/');  // made absolute
    EXPECT_FALSE(quicklook::parsePreviewHostArguments({}));
    EXPECT_FALSE(quicklook::parsePreviewHostArguments({"--verbose", "/tmp/a.gltf"}));
    EXPECT_FALSE(quicklook::parsePreviewHostArguments({"https://example.com/a.gltf"}));
}

// Each test points the main bundle at the extension bundle and gets its own isolated home and
// temporary folder.
class PreviewHostTest : public testing::Test {
protected:
    void SetUp() override { Bundle::setMainBundlePath(ORVALIS_EXTENSION_BUNDLE); }

    IsolatedHome home;
    TempDir dir;
};

// One window steps through three files, of which the middle one is not valid JSON.
TEST_F(PreviewHostTest, KeysMoveFromFileToFileOnTheSameControllerAndErrorsShowInWords) {
    const std::string broken = dir.write("Broken model.gltf", "{ not json");
    auto controller = PreviewViewController::make();
    quicklook::PreviewWindow window(controller, {Url::fileURL(modelPath("Box").string()), Url::fileURL(broken),
                                                 Url::fileURL(modelPath("Duck").string())});
    EXPECT_EQ(window.size(), QSize(600, 400));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The first file is requested explicitly. answeredRequests counts finished requests and is
    // what the test waits on.
    window.showFile(0);
    ASSERT_TRUE(waitFor([&] { return window.answeredRequests() == 1; }));
    EXPECT_EQ(window.windowTitle(), "Box.gltf");
    EXPECT_FALSE(window.isShowingError());
    const auto box = controller->scnView->scene();
    ASSERT_TRUE(box);

    // Log capture starts here, so it holds only what follows the move to the broken file.
    LogCapture log;
    QTest::keyClick(&window, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return window.answeredRequests() == 2; }));
    EXPECT_EQ(window.currentIndex(), 1u);
    EXPECT_EQ(window.windowTitle(), "Broken model.gltf");
    ASSERT_TRUE(window.isShowingError());
    EXPECT_FALSE(window.errorText().isEmpty());
    bool logged = false;
    // A matching line must name the file and contain the exact error text that the window shows.
    for (const std::string& line : log.messages("PreviewHost"))
        logged = logged || (line.find("Broken model.gltf") != std::string::npos &&
                            line.find(window.errorText().toStdString()) != std::string::npos);
    EXPECT_TRUE(logged);

    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return window.answeredRequests() == 3; }));
    EXPECT_EQ(window.windowTitle(), "Duck.gltf");
    EXPECT_FALSE(window.isShowingError());
    EXPECT_EQ(window.controller(), controller);  // the same controller for every file

    // Down at the last file does not wrap around, so no request is made.
    QTest::keyClick(&window, Qt::Key_Down);  // the last file: nothing further
    QTest::qWait(50);
    EXPECT_EQ(window.answeredRequests(), 3);
    EXPECT_EQ(window.currentIndex(), 2u);

    // Shift+Space and Up each step back one file. That makes requests 4 and 5, and request 4, for
    // the broken file, is overtaken.
    QTest::keyClick(&window, Qt::Key_Space, Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return window.answeredRequests() == 5; }));
    EXPECT_EQ(window.currentIndex(), 0u);
    EXPECT_EQ(window.windowTitle(), "Box.gltf");
    // The overtaken request for the broken file failed, but only the newest request decides
    // what the window shows.
    EXPECT_FALSE(window.isShowingError());
    // Left at the first file does not wrap around either.
    QTest::keyClick(&window, Qt::Key_Left);
    QTest::qWait(50);
    EXPECT_EQ(window.answeredRequests(), 5);
}

// The window keeps one native window from before it is shown until the model is drawn, and
// while it moves to a file that fails and back.
TEST_F(PreviewHostTest, TheWindowKeepsOneNativeWindowFromCreationToTheDrawnModel) {
    auto controller = PreviewViewController::make();
    const std::string broken = dir.write("Broken.gltf", "{ not json");
    quicklook::PreviewWindow window(controller, {Url::fileURL(modelPath("Duck").string()), Url::fileURL(broken)});
    // Asking for winId creates the native window before show. The later comparisons check that the
    // same native window is still in use.
    const WId created = window.winId();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.winId(), created);
    window.showFile(0);
    ASSERT_TRUE(waitFor([&] { return window.answeredRequests() == 1; }));
    // The test waits for at least one frame to be drawn, not just for the request to be answered.
    ASSERT_TRUE(waitFor([&] { return controller->scnView->framesDrawn() > 0; }));
    EXPECT_EQ(window.winId(), created);
    window.showNext();
    ASSERT_TRUE(waitFor([&] { return window.answeredRequests() == 2 && window.isShowingError(); }));
    window.showPrevious();
    ASSERT_TRUE(waitFor([&] { return window.answeredRequests() == 3 && !window.isShowingError(); }));
    QTest::qWait(50);
    EXPECT_EQ(window.winId(), created);
}

TEST_F(PreviewHostTest, EscCtrlWAndCtrlQCloseThePreview) {
    // Each shortcut gets a fresh window, since a closed window cannot serve the next case.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> cases[] = {
        {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}, {Qt::Key_Q, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : cases) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        quicklook::PreviewWindow window(PreviewViewController::make(), {Url::fileURL(modelPath("Box").string())});
        window.show();
        window.activateWindow();
        // The key is only sent once the window is active, so that the window receives it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, key, modifiers);
        EXPECT_FALSE(window.isVisible());
    }
}

}  // namespace
}  // namespace orvalis::test
