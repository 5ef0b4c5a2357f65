// Loads one document as the preview loads it (the extensions' budget, images at full size)
// and prints the process's peak resident memory (MiB) and how the load ended: what the
// budget of a load bounds, without the window and the renderer's copies around it.
//
//   bench_load_peak FILE.gltf [--viewer]
//
// --viewer loads it as the viewer does (its budget, half of the memory). Never run by make
// test or CI; bench/hostile.sh runs it on each hostile document.

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Url.h"
#include "scene-loading/GltfSceneLoader.h"

int main(int argc, char** argv) {
    using namespace orvalis;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.gltf [--viewer]\n", argv[0]);
        return 2;
    }
    const bool viewer = argc > 2 && std::string(argv[2]) == "--viewer";
    Bundle::setRunsAsExtensionForTesting(!viewer);
    const auto output = GltfSceneLoader::loadAndWait(Url::fileURL(argv[1]));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f\t%s\n", static_cast<double>(usage.ru_maxrss) / 1024.0,
                output ? "loaded" : ("failed: " + output.error().message).c_str());
    return 0;
}
