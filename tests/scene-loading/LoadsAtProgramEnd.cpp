// A program that ends while its loads are under way, as a viewer or a preview whose window
// closes during a load does: it queues `COUNT` loads of the .gltf models under `FOLDER`
// (taken in turn), cancels them all and returns from main at once.
//
// Exits with status 3 when a load is still going on once the program's static objects
// begin to be destroyed: the first of them to go (made last) waits there for the loads'
// completion handlers to be released, and one called after that point is the fault. Work
// that reads a static object already destroyed shows besides as a crash, an abort or a
// sanitizer's report; the test runs this program many times.
//
// Usage: loads_at_program_end FOLDER COUNT
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SystemFolders.h"
#include "platform/foundation/Url.h"
#include "scene-loading/GltfSceneLoader.h"

namespace {

// Completion handlers not yet released (each load holds one until it ends, or is dropped).
std::atomic<int> gHandlersHeld{0};
std::atomic<bool> gStaticsGoing{false};

struct HeldHandler {
    HeldHandler() { gHandlersHeld.fetch_add(1); }
    ~HeldHandler() { gHandlersHeld.fetch_sub(1); }
};

[[noreturn]] void faultAfterMain(const char* what) {
    (void)!::write(STDERR_FILENO, what, std::char_traits<char>::length(what));
    ::_exit(3);
}

// Destroyed first of the static objects: waits (at most a few seconds) for loads still
// going on, so that one of them calling its handler from now on is seen, not raced.
struct StaticsGoing {
    ~StaticsGoing() {
        gStaticsGoing.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (gHandlersHeld.load() > 0) {
            if (std::chrono::steady_clock::now() > deadline)
                faultAfterMain("Loads still held their handlers 5 s after main returned\n");
            std::this_thread::yield();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s FOLDER COUNT\n", argv[0]);
        return 2;
    }
    std::vector<std::string> models;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1], error))
        if (entry.path().extension() == ".gltf") models.push_back(entry.path().string());
    std::sort(models.begin(), models.end());
    const int count = std::atoi(argv[2]);
    if (models.empty() || count <= 0) {
        std::fprintf(stderr, "No model under %s, or no count\n", argv[1]);
        return 2;
    }
    // The user's folders are those the environment names ($HOME included), as a test sets them.
    if (const char* home = std::getenv("HOME"))
        orvalis::SystemFolders::setRealHomeSourceForTesting([home = std::string(home)] { return std::optional(home); });

    orvalis::dispatch::CancellationToken cancellation;
    for (int i = 0; i < count; ++i) {
        const auto url = orvalis::Url::fileURL(models[static_cast<std::size_t>(i) % models.size()]);
        orvalis::GltfSceneLoader::load(url, orvalis::dispatch::backgroundExecutor(), cancellation,
                                       [held = std::make_shared<HeldHandler>()](orvalis::Result<orvalis::GltfSceneOutput>) {
                                           if (gStaticsGoing.load())
                                               faultAfterMain("A load ended after main returned\n");
                                       });
    }
    cancellation.cancel();
    static StaticsGoing staticsGoing;
    return 0;
}
