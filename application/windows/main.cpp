// Orvalis: the glTF viewer (`Orvalis [--screenshot PNG] FILE...`, files as paths or file://
// URIs). One viewer runs per user: a later launch hands its files to the running one and
// exits (a launch with no files asks it to reopen). Every file goes through the file router,
// which opens one window per .gltf file. With --screenshot the program runs on its own,
// writes a picture of the first window once its file has loaded (or failed) and quits.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PreviewSceneUI/widgets/ScenePreviewWindowHost.h"
#include "application/windows/AppDelegate.h"
#include "application/FileRouter.h"
#include "application/windows/GltfWindowManager.h"
#include "application/windows/OrvalisWindowView.h"
#include "application/windows/SettingsWindow.h"
#include "platform/workspace/SingleInstance.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/MainQueueBinding.h"
#include "platform/ui/OpenGLDriverWarmUp.h"
#include "platform/ui/SceneView.h"

namespace {

// Writes the window's picture to `path` and ends the program, once its scene view has the
// whole scene on the GPU: until then the picture would show the upload's progress.
void captureOnceDrawn(QPointer<QWidget> window, const std::string& path) {
    if (!window) return;
    const auto* sceneView = window->findChild<orvalis::ui::SceneView*>();
    if (sceneView && sceneView->isUploadingScene()) {
        QTimer::singleShot(100, window, [window, path] { captureOnceDrawn(window, path); });
        return;
    }
    const bool written = window->grab().save(QString::fromStdString(path));
    std::fprintf(stderr, written ? "Screenshot of the viewer written to %s\n" : "Could not write %s\n", path.c_str());
    QApplication::exit(written ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Orvalis");
    orvalis::ui::MainQueueBinding::bind(&application);

    // Paths keep their bytes from argv to open(): a file name need not be UTF-8.
    std::string screenshot;
    std::vector<std::string> arguments;
    const std::vector<std::string> given = orvalis::ui::commandLineArguments(argc, argv);
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i] == "--screenshot" && i + 1 < given.size()) {
            screenshot = given[++i];
            continue;
        }
        arguments.push_back(given[i]);
    }
    std::error_code noWorkingDirectory;
    const std::string workingDirectory = std::filesystem::current_path(noWorkingDirectory).string();

    // A viewer already running takes the files (or the reopen) and this launch ends.
    const auto socketPath = orvalis::workspace::SingleInstance::defaultSocketPath();
    if (screenshot.empty() && socketPath &&
        orvalis::workspace::SingleInstance::forward(*socketPath, orvalis::workspace::SingleInstance::absolutePaths(orvalis::AppDelegate::localArguments(arguments), workingDirectory)))
        return 0;

    // The OpenGL driver starts while the window is built and the file loads. Not before the
    // launch is known to stay: a launch that hands its files over would wait for it to end.
    orvalis::ui::OpenGLDriverWarmUp openGLDriver;

    orvalis::AppDelegate::Hooks hooks;
    // The window of the first file, the one a screenshot shows.
    QPointer<QWidget> firstWindow;
    bool anyWindowOpened = false;
    hooks.openWindow = [&firstWindow, &anyWindowOpened](const orvalis::Url& url) {
        QWidget* window = orvalis::GltfWindowManager::shared().openWindow(url);
        if (!anyWindowOpened) firstWindow = window;
        anyWindowOpened = true;
        return window;
    };
    hooks.showSettingsWindow = [](QWidget* requester) { return orvalis::showSettingsWindow(requester); };
    orvalis::AppDelegate delegate(hooks);
    delegate.openURLs(orvalis::AppDelegate::urlsFromArguments(arguments, workingDirectory));

    if (screenshot.empty() && socketPath) {
        if (const orvalis::Status listening = delegate.listenForLaunches(*socketPath); !listening)
            std::fprintf(stderr, "Orvalis: %s\n", listening.error().localizedDescription().c_str());
    }
    delegate.applicationDidFinishLaunching();
    if (!screenshot.empty() && !firstWindow) {
        std::fprintf(stderr, "Orvalis: no .gltf file to open. Usage: Orvalis [--screenshot PNG] FILE.gltf...\n");
        return 1;
    }

    orvalis::StoreSubscription settling;
    if (!screenshot.empty()) {
        auto* view = static_cast<orvalis::OrvalisWindowView*>(firstWindow.data());
        auto settled = [view] {
            const auto state = view->store().loadState();
            return state == orvalis::PreviewSceneLoadState::loaded || state == orvalis::PreviewSceneLoadState::failed;
        };
        // A second after the file settles, so that the scene has been drawn.
        auto capture = [view, screenshot] { captureOnceDrawn(view, screenshot); };
        auto onSettled = [&settling, view, capture] {
            settling.cancel();
            QTimer::singleShot(1000, view, capture);
        };
        if (settled()) onSettled();
        else settling = view->store().subscribe([settled, onSettled] {
            if (settled()) onSettled();
        });
    }
    return QApplication::exec();
}
