// How responsive a window stays while it loads a model, and how much memory the shown model
// holds. One load per run, in the viewer's window (812 x 644, the document window with its
// store) or in the preview's window (600 x 400, the preview controller):
//
//   tests/support/run-gui.sh build/default/bin/bench_load_responsiveness viewer|preview FILE.gltf
//
// A zero-delay repeating timer on the Qt event loop stamps every turn of the main queue; the
// longest gap between two turns, from the open until the first frame that shows the whole
// scene, is the longest time the window could neither paint nor take input. It prints one
// line: longest gap (ms), load time to that frame (ms), resident memory with the model shown
// (MiB, read 0.5 s after that frame). bench/loadui/load-responsiveness.sh runs it over the
// models and prints medians. Never run by make test or CI.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "OrvalisExtension/PreviewViewController.h"
#include "application/windows/OrvalisWindowView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/MainQueueBinding.h"
#include "platform/ui/SceneView.h"

using namespace orvalis;

namespace {

double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// True once `view` has drawn a frame of its whole scene.
bool showsWholeScene(const ui::SceneView* view, long long framesAtStart) {
    if (!view || !view->scene() || view->framesDrawn() <= framesAtStart) return false;
    return !view->isUploadingScene();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "viewer") != 0 && std::strcmp(argv[1], "preview") != 0)) {
        std::fprintf(stderr, "usage: %s viewer|preview FILE.gltf\n", argv[0]);
        return 2;
    }
    const bool viewer = std::strcmp(argv[1], "viewer") == 0;
    ui::MainQueueBinding::bind(&application);
    Bundle::setMainBundlePath(viewer ? ORVALIS_VIEWER_BUNDLE : ORVALIS_PREVIEW_BUNDLE);
    const Url url = Url::fileURL(argv[2]);

    QElapsedTimer clock;
    qint64 lastTurn = -1, longestGap = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTurn >= 0) longestGap = std::max(longestGap, now - lastTurn);
        lastTurn = now;
    });

    std::unique_ptr<OrvalisWindowView> window;
    std::shared_ptr<PreviewViewController> controller;
    bool answered = false;
    bool failed = false;
    clock.start();
    turns.start();
    if (viewer) {
        window = std::make_unique<OrvalisWindowView>(url);
        window->resize(812, 644);
        window->show();
    } else {
        controller = PreviewViewController::make();
        QWidget* view = controller->view();
        view->resize(600, 400);
        view->show();
        controller->preparePreviewOfFile(url, [&](const std::optional<Error>& error) {
            answered = true;
            failed = error.has_value();
        });
    }
    const auto sceneView = [&]() -> ui::SceneView* {
        if (viewer) return window->findChild<ui::SceneView*>();
        return controller->scnView.data();
    };
    const auto done = [&] {
        if (viewer) {
            const auto state = window->store().loadState();
            if (state == PreviewSceneLoadState::failed) return failed = true;
            if (state != PreviewSceneLoadState::loaded) return false;
        } else if (!answered) {
            return false;
        }
        return failed || showsWholeScene(sceneView(), 0);
    };
    while (!done() && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double loadMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double gapMs = static_cast<double>(longestGap) / 1e6;
    turns.stop();
    QTest::qWait(500);
    if (failed || !done()) {
        std::fprintf(stderr, "%s: the model was not shown\n", argv[2]);
        return 1;
    }
    std::printf("%.1f %.1f %.1f\n", gapMs, loadMs, residentMiB());
    return 0;
}
