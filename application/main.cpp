// Orvalis: the glTF viewer (`Orvalis [--screenshot PNG] FILE...`). Every file on the command
// line goes through the file router, which opens one window per .gltf file. With
// --screenshot the program writes a picture of the first window once its file has loaded
// (or failed) and quits.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PreviewSceneUI/ScenePreviewWindowHost.h"
#include "application/FileRouter.h"
#include "application/GltfWindowManager.h"
#include "application/OrvalisWindowView.h"
#include "platform/ui/MainQueueBinding.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Orvalis");
    orvalis::ui::MainQueueBinding::bind(&application);

    std::string screenshot;
    std::vector<orvalis::Url> urls;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
            continue;
        }
        urls.push_back(orvalis::Url::fileURL(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath().toStdString()));
    }

    auto& router = orvalis::FileRouter::shared();
    router.openWindowAction = [](const orvalis::Url& url) { orvalis::GltfWindowManager::shared().openWindow(url); };
    router.route(urls);
    router.flush();
    const auto& windows = orvalis::GltfWindowManager::shared().windows();
    if (windows.empty()) {
        std::fprintf(stderr, "Orvalis: no .gltf file to open. Usage: Orvalis [--screenshot PNG] FILE.gltf...\n");
        return 1;
    }

    if (!screenshot.empty()) {
        auto* view = static_cast<orvalis::OrvalisWindowView*>(windows.begin()->second);
        auto* poll = new QTimer(&application);
        QObject::connect(poll, &QTimer::timeout, [view, poll, screenshot, ticks = 0]() mutable {
            const auto state = view->store().loadState();
            const bool settled = state == orvalis::PreviewSceneLoadState::loaded ||
                                 state == orvalis::PreviewSceneLoadState::failed;
            // A few frames after the file settles, so that the scene has been drawn.
            if (!settled || ++ticks < 10) return;
            poll->stop();
            const bool written = view->grab().save(QString::fromStdString(screenshot));
            std::fprintf(stderr, written ? "Screenshot of the viewer written to %s\n" : "Could not write %s\n",
                         screenshot.c_str());
            QApplication::exit(written ? 0 : 1);
        });
        poll->start(100);
    }
    return QApplication::exec();
}
