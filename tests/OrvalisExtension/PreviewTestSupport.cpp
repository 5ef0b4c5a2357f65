/*
 * Sets up each preview test with a new controller whose view fills a 600 by 400 window. It also
 * gives tests request, show, settle and grabWindow, which poll the event loop rather than block,
 * with each handler call landing in a shared Answer.
 */
#include "PreviewTestSupport.h"

#include <QTest>
#include <QVBoxLayout>

#include "platform/foundation/Bundle.h"

namespace orvalis::test {

std::filesystem::path modelPath(const std::string& name) {
    return testDataDir() / "models" / name / (name + ".gltf");
}

void PreviewTest::SetUp() {
    Bundle::setMainBundlePath(ORVALIS_EXTENSION_BUNDLE);
    controller = PreviewViewController::make();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    window->resize(600, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void PreviewTest::TearDown() {
    // The window, which holds the controller's view as a child, is destroyed before the
    // controller.
    window.reset();
    controller.reset();
    Bundle::setMainBundlePath(ORVALIS_EXTENSION_BUNDLE);
}

std::shared_ptr<Answer> PreviewTest::request(const std::filesystem::path& path) {
    auto answer = std::make_shared<Answer>();
    controller->preparePreviewOfFile(Url::fileURL(path.string()), [answer](std::optional<Error> error) {
        // Counting every call, not just the first, lets settle catch a handler that was called
        // twice.
        ++answer->calls;
        answer->error = std::move(error);
    });
    return answer;
}

std::shared_ptr<Answer> PreviewTest::show(const std::filesystem::path& path) {
    auto answer = request(path);
    EXPECT_TRUE(waitFor([&] { return answer->done(); })) << path;
    return answer;
}

void PreviewTest::settle(std::initializer_list<std::shared_ptr<Answer>> answers) {
    EXPECT_TRUE(waitFor([&] {
        for (const auto& answer : answers)
            if (!answer->done()) return false;
        return true;
    }));
    // The pause gives a second, late handler call time to arrive before calls is checked to be
    // exactly 1.
    QTest::qWait(50);
    for (const auto& answer : answers) EXPECT_EQ(answer->calls, 1);
}

QImage PreviewTest::grabWindow() {
    ui::SceneView* view = controller->scnView;
    const long long before = view->framesDrawn();
    // Waiting for the frame counter to rise means the grab shows a frame drawn after this call,
    // not a stale one.
    view->update();
    EXPECT_TRUE(waitFor([&] { return view->framesDrawn() > before; }));
    return window->grab().toImage();
}

}  // namespace orvalis::test
