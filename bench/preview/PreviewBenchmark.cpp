// Frames per second of the preview's scene view at the preview's size (600 x 400), beside
// the thumbnail render time of the same model.
//
//   tests/support/run-gui.sh build/default/bin/bench_preview [FILE.gltf...]
//
// Without files: the largest model of tests/data/models, and the largest ones of
// ../shared/assets when that folder is there. Per model it prints:
//   paced fps     frames drawn per second while playing, with the view's own 60 Hz ticks
//   unpaced fps   frames per second when the view draws back to back (its headroom)
//   thumbnail ms  one thumbnail of 256 x 256 points through the thumbnail provider (median of 3)
// Never run by make test or CI.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/quicklook/ThumbnailHost.h"
#include "platform/render/AntialiasingMode.h"
#include "platform/ui/MainQueueBinding.h"
#include "platform/ui/SceneView.h"
#include "scene-core/PreviewSceneCameraFactory.h"
#include "scene-loading/GltfSceneLoader.h"
#include "thumbnail-extension/ThumbnailProvider.h"

namespace fs = std::filesystem;
using namespace orvalis;

namespace {

std::uintmax_t folderSize(const fs::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// The .gltf files of `root`'s model folders, largest folder first.
std::vector<fs::path> modelsBySize(const fs::path& root) {
    std::vector<std::pair<std::uintmax_t, fs::path>> found;
    if (!fs::is_directory(root)) return {};
    for (const auto& folder : fs::directory_iterator(root)) {
        if (!folder.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(folder.path()))
            if (file.path().extension() == ".gltf") found.emplace_back(folderSize(folder.path()), file.path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    for (auto& [size, path] : found) paths.push_back(path);
    return paths;
}

double thumbnailMilliseconds(const fs::path& path) {
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        double ms = -1;
        // Off screen on a thread of its own: its EGL context and the window's must not share one.
        std::thread([&] {
            ThumbnailProvider provider;
            QElapsedTimer clock;
            clock.start();
            const auto image =
                quicklook::renderThumbnailRequest(provider, {Url::fileURL(path.string()), {256, 256}, 1});
            if (image) ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }).join();
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

struct Rates {
    double paced = 0, unpaced = 0;
};

Rates measureView(const fs::path& path) {
    auto loaded = GltfSceneLoader::loadAndWait(Url::fileURL(path.string()));
    if (!loaded) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), loaded.error().message.c_str());
        return {};
    }
    const auto scene = loaded->scene;
    const auto& root = *scene->rootNode();
    const auto bounds = PreviewSceneCameraFactory::worldGeometryBounds(root, root);
    auto camera = PreviewSceneCameraFactory::makeInteractiveCameraNode(bounds.center, bounds.radius, false,
                                                                       {-0.5f, 0.65f, 0.7f});
    (void)scene->rootNode()->addChild(camera);
    if (!loaded->animations.empty()) {
        const auto& player = loaded->animations.front();
        player->animation()->repeatCount = scenegraph::Animation::repeatForever;
        scene->rootNode()->addAnimationPlayer(player, "bench");
        player->play();
    }

    ui::SceneView view;
    view.resize(600, 400);
    view.setAutoenablesDefaultLighting(true);
    view.setLoops(true);
    view.setScene(scene);
    view.setPointOfView(camera);
    view.setPlaying(true);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QTest::qWait(500);  // shaders, textures, first frames

    Rates rates;
    const long long start = view.framesDrawn();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    rates.paced = static_cast<double>(view.framesDrawn() - start) / (static_cast<double>(clock.nsecsElapsed()) / 1e9);

    const long long unpacedStart = view.framesDrawn();
    clock.restart();
    while (clock.elapsed() < 3000) {
        view.repaint();
        QCoreApplication::processEvents();
    }
    (void)view.grabFramebuffer();  // waits for the last frame
    rates.unpaced = static_cast<double>(view.framesDrawn() - unpacedStart) / (static_cast<double>(clock.nsecsElapsed()) / 1e9);
    return rates;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::MainQueueBinding::bind(&application);
    Bundle::setMainBundlePath(ORVALIS_THUMBNAIL_BUNDLE);

    std::vector<fs::path> models;
    for (int i = 1; i < argc; ++i) models.emplace_back(argv[i]);
    if (models.empty()) {
        const auto carried = modelsBySize(ORVALIS_TEST_MODELS);
        if (!carried.empty()) models.push_back(carried.front());
        const auto shared = modelsBySize(ORVALIS_SHARED_ASSETS);
        for (std::size_t i = 0; i < shared.size() && i < 3; ++i) models.push_back(shared[i]);
    }
    std::printf("%-40s %12s %12s %14s\n", "model", "paced fps", "unpaced fps", "thumbnail ms");
    for (const fs::path& model : models) {
        const double thumbnail = thumbnailMilliseconds(model);
        const Rates rates = measureView(model);
        std::printf("%-40s %12.1f %12.1f %14.1f\n", model.filename().c_str(), rates.paced, rates.unpaced, thumbnail);
        std::fflush(stdout);
    }
    return 0;
}
