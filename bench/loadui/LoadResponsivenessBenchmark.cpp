// How responsive a window stays while it loads a model, and how much memory the shown model
// holds. One load per run, in the viewer's window (812 x 644, the document window with its
// store) or in the preview's window (600 x 400, the preview controller):
//
//   tests/support/run-gui.sh build/default/bin/bench_load_responsiveness viewer|preview FILE.gltf
//   tests/support/run-gui.sh build/default/bin/bench_load_responsiveness viewer|preview FILE.gltf --close-after MS
//
// A zero-delay repeating timer on the Qt event loop stamps every turn of the main queue; the
// longest gap between two turns, from the open until the first frame that shows the whole
// scene, is the longest time the window could neither paint nor take input. It prints one
// line: longest gap (ms), load time to that frame (ms), resident memory with the model shown
// (MiB, read 0.5 s after that frame). On standard error it lists the five longest gaps, each
// with the time it began (ms after the open): "gap BEGIN LENGTH", then the CPU time the main
// thread spent from the start of the process to that frame (ms; it depends much less than
// the gaps on what else the machine runs): "main thread cpu MS".
//
// With --close-after MS the window is closed MS milliseconds after the open, as the window
// manager's close button does (a close event; the viewer's window is then deleted, the
// preview's controller released). It prints one line: the time from the close request
// until the window is gone from the screen (ms), until the process is idle (ms: the CPU
// time of its threads but the main one grows by less than 2 ms over 50 ms, so no load goes
// on behind), and the longest
// main-queue gap after the request (ms).
//
// It also lists, on standard error, the five longest gaps during the scene view's upload
// (the view uploading at the turns on both sides of the gap), "upload-gap BEGIN LENGTH",
// then "upload-gaps COUNT_OVER_50_MS LONGEST": the upload's own stalls, apart from the
// window's start-up and its first drawing of the scene.
//
// Under run-gui.sh every run has new user folders, so the driver's shader cache starts empty:
// the figures are those of a first launch. For the launches after it, point
// MESA_SHADER_CACHE_DIR at a folder kept from one run to the next (filled by a first run).
//
// bench/loadui/load-responsiveness.sh runs it over the models and prints medians. Never run
// by make test or CI.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "OrvalisExtension/PreviewViewController.h"
#include "application/windows/OrvalisWindowView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/MainQueueBinding.h"
#include "platform/ui/OpenGLDriverWarmUp.h"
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

// CPU time of every thread but the main one (whose turn timer keeps it busy), in ms.
double otherThreadsCpuMs() {
    const std::string main = std::to_string(::getpid());
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == main) continue;
        std::ifstream schedstat(task.path() / "schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) total += nanoseconds / 1e6;
    }
    return total;
}

// CPU time of the main thread, in ms: unlike the gaps, it hardly depends on what else the
// machine runs.
double mainThreadCpuMs() {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(::getpid()) + "/schedstat");
    double nanoseconds = 0;
    return schedstat >> nanoseconds ? nanoseconds / 1e6 : -1;
}

// True when `view` shows the whole of a scene: the frame it draws now is of the scene.
bool showsWholeScene(const ui::SceneView* view) {
    return view && view->scene() && !view->isUploadingScene();
}

// The gaps between turns of the main queue, from the time it is started.
class TurnClock {
public:
    TurnClock() {
        turns_.setInterval(0);
        QObject::connect(&turns_, &QTimer::timeout, [this] { stamp(); });
        clock_.start();
        turns_.start();
    }
    // Stops stamping; the time since the last turn counts as a gap too (the turn that drew
    // the last frame may not have come back to the loop yet).
    void stop() {
        stamp();
        turns_.stop();
    }
    // Asked at every turn: whether the scene view is uploading.
    void setUploadProbe(std::function<bool()> probe) { uploading_ = std::move(probe); }
    qint64 nsecs() const { return clock_.nsecsElapsed(); }
    double msecs() const { return static_cast<double>(nsecs()) / 1e6; }
    // Gaps that begin at or after `from` (ns); longest first.
    std::vector<std::pair<qint64, qint64>> longest(qint64 from = 0) const { return sorted(gaps_, from); }
    // Gaps with the view uploading at both of their ends; longest first.
    std::vector<std::pair<qint64, qint64>> longestDuringUpload() const { return sorted(uploadGaps_, 0); }

private:
    static std::vector<std::pair<qint64, qint64>> sorted(const std::vector<std::pair<qint64, qint64>>& gaps,
                                                         qint64 from) {
        std::vector<std::pair<qint64, qint64>> chosen;
        for (const auto& gap : gaps)
            if (gap.first >= from) chosen.push_back(gap);
        std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        return chosen;
    }

    void stamp() {
        const qint64 now = clock_.nsecsElapsed();
        const bool uploading = uploading_ && uploading_();
        if (last_ >= 0 && now - last_ > 1'000'000) {
            gaps_.emplace_back(last_, now - last_);
            if (uploading && lastUploading_) uploadGaps_.emplace_back(last_, now - last_);
        }
        last_ = now;
        lastUploading_ = uploading;
    }
    QElapsedTimer clock_;
    QTimer turns_;
    qint64 last_ = -1;
    std::function<bool()> uploading_;
    bool lastUploading_ = false;
    std::vector<std::pair<qint64, qint64>> gaps_;  // (begin, length) of every gap over 1 ms
    std::vector<std::pair<qint64, qint64>> uploadGaps_;
};

double longestMs(const std::vector<std::pair<qint64, qint64>>& gaps) {
    return gaps.empty() ? 0.0 : static_cast<double>(gaps.front().second) / 1e6;
}

void listGaps(const std::vector<std::pair<qint64, qint64>>& gaps, const char* label = "gap") {
    for (std::size_t i = 0; i < gaps.size() && i < 5; ++i)
        std::fprintf(stderr, "%s %.1f %.1f\n", label, static_cast<double>(gaps[i].first) / 1e6,
                     static_cast<double>(gaps[i].second) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    // As the programs do: the OpenGL driver starts beside the application object and the window.
    ui::OpenGLDriverWarmUp openGLDriver;
    QApplication application(argc, argv);
    const bool closing = argc == 5 && std::strcmp(argv[3], "--close-after") == 0;
    if ((argc != 3 && !closing) || (std::strcmp(argv[1], "viewer") != 0 && std::strcmp(argv[1], "preview") != 0)) {
        std::fprintf(stderr, "usage: %s viewer|preview FILE.gltf [--close-after MS]\n", argv[0]);
        return 2;
    }
    const bool viewer = std::strcmp(argv[1], "viewer") == 0;
    const double closeAfterMs = closing ? std::stod(argv[4]) : 0;
    ui::MainQueueBinding::bind(&application);
    Bundle::setMainBundlePath(viewer ? ORVALIS_VIEWER_BUNDLE : ORVALIS_PREVIEW_BUNDLE);
    const Url url = Url::fileURL(argv[2]);

    std::unique_ptr<OrvalisWindowView> window;
    std::shared_ptr<PreviewViewController> controller;
    QWidget* shown = nullptr;
    bool answered = false;
    bool failed = false;
    bool sceneDrawn = false;  // the preview: a frame of the whole scene was drawn
    TurnClock turns;
    if (viewer) {
        window = std::make_unique<OrvalisWindowView>(url);
        window->resize(812, 644);
        window->show();
        shown = window.get();
    } else {
        controller = PreviewViewController::make();
        shown = controller->view();
        shown->resize(600, 400);
        shown->show();
        // The preview's scene view exists before its scene and draws the empty window first.
        QObject::connect(controller->scnView.data(), &ui::SceneView::frameDrawn, [&] {
            if (showsWholeScene(controller->scnView.data())) sceneDrawn = true;
        });
        controller->preparePreviewOfFile(url, [&](const std::optional<Error>& error) {
            answered = true;
            failed = error.has_value();
        });
    }

    if (closing) {
        while (turns.msecs() < closeAfterMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 requested = turns.nsecs();
        // What the window manager's close button brings: a close event, then (as the
        // viewer's window manager and the preview's host do) the window and its owner go.
        QPointer<QWidget> closed(shown);
        shown->close();
        if (viewer) window.release()->deleteLater();
        else controller.reset();
        double goneMs = -1, idleMs = -1;
        double cpuMark = otherThreadsCpuMs();
        double markMs = turns.msecs();
        while (turns.msecs() - static_cast<double>(requested) / 1e6 < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double now = turns.msecs();
            const double since = now - static_cast<double>(requested) / 1e6;
            if (goneMs < 0 && (!closed || !closed->isVisible())) goneMs = since;
            if (now - markMs >= 50) {
                const double cpu = otherThreadsCpuMs();
                if (goneMs >= 0 && cpu - cpuMark < 2) {
                    idleMs = markMs - static_cast<double>(requested) / 1e6;
                    break;
                }
                cpuMark = cpu;
                markMs = now;
            }
        }
        turns.stop();
        const auto after = turns.longest(requested);
        listGaps(after);
        std::printf("%.1f %.1f %.1f\n", goneMs, std::max(0.0, idleMs), longestMs(after));
        return idleMs < 0 ? 1 : 0;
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
        // The viewer's scene view is made with its scene: every frame it draws shows it.
        if (viewer) return failed || (showsWholeScene(sceneView()) && sceneView()->framesDrawn() > 0);
        return failed || sceneDrawn;
    };
    turns.setUploadProbe([&] {
        const ui::SceneView* view = viewer ? window->findChild<ui::SceneView*>() : controller->scnView.data();
        return view && view->isUploadingScene();
    });
    while (!done() && turns.msecs() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double loadMs = turns.msecs();
    const double mainCpuMs = mainThreadCpuMs();
    turns.stop();
    const auto gaps = turns.longest();
    listGaps(gaps);
    const auto uploadGaps = turns.longestDuringUpload();
    listGaps(uploadGaps, "upload-gap");
    std::fprintf(stderr, "upload-gaps %zu %.1f\n",
                 static_cast<std::size_t>(std::count_if(uploadGaps.begin(), uploadGaps.end(),
                                                        [](const auto& gap) { return gap.second > 50'000'000; })),
                 longestMs(uploadGaps));
    std::fprintf(stderr, "main thread cpu %.1f\n", mainCpuMs);
    QTest::qWait(500);
    if (failed || !done()) {
        std::fprintf(stderr, "%s: the model was not shown\n", argv[2]);
        return 1;
    }
    std::printf("%.1f %.1f %.1f\n", longestMs(gaps), loadMs, residentMiB());
    return 0;
}
