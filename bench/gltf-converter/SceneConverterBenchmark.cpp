// Conversion time of the scene converter on the corpus's heaviest models: the asset is
// loaded once, then each iteration converts it into a scene graph (image decoding, the
// specular-glossiness bake, mesh reads and animations included).
//   Convert/<model>   counters: images (decoded pixels, millions)

#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>

#include "platform/foundation/Url.h"
#include "platform/gltf/AssetLoader.h"
#include "platform/gltf/SceneConverter.h"
#include "scene-loading/GLTFDracoBootstrap.h"

namespace {

using namespace orvalis;

// Paths under ORVALIS_MODELS_DIR; each benchmark is named after the parent folder, so the first
// becomes Convert/SpecGlossVsMetalRough.
const char* const kModels[] = {
    "SpecGlossVsMetalRough/SpecGlossVsMetalRough.gltf",
    "TorusKnot/TorusKnot.gltf",
    "SheenCloth/SheenCloth.gltf",
    "MaterialsSphere-ktx2-uastc/MaterialsSphere.gltf",
    "MaterialsSphere/MaterialsSphere.gltf",
    "CesiumMilkTruck-webp/CesiumMilkTruck.gltf",
    "Duck-ktx2-etc1s/Duck.gltf",
    "Fox/Fox.gltf",
};

// The set counts each image once even when several materials or texture slots share it: a 1024 x
// 1024 image used twice adds 1.048576, not 2.097152. Only the five listed slots are inspected.
double decodedMegapixels(const scenegraph::Scene& scene) {
    std::set<const RasterImage*> images;
    scene.rootNode()->walk([&](const scenegraph::Node& node) {
        if (!node.geometry()) return;
        for (const auto& m : node.geometry()->materials) {
            for (const auto* slot : {&m->baseColorTexture, &m->metallicRoughnessTexture, &m->normalTexture,
                                     &m->occlusionTexture, &m->emissiveTexture})
                if (slot->image) images.insert(slot->image.get());
        }
    });
    double pixels = 0;
    for (const RasterImage* image : images) pixels += double(image->width) * image->height;
    return pixels / 1e6;
}

void convert(benchmark::State& state, const std::string& model) {
    GLTFDracoBootstrap::enable();
    const auto path = std::filesystem::path(ORVALIS_MODELS_DIR) / model;
    // Loading happens once, outside the timed loop; a load error skips this benchmark with its
    // message instead of aborting the run.
    auto asset = gltf::AssetLoader::loadFile(Url::fileURL(path.string()));
    if (!asset) {
        state.SkipWithError(asset.error().message.c_str());
        return;
    }
    double megapixels = 0;
    for (auto _ : state) {
        // A new converter per iteration, so each one converts the whole asset again; the image
        // counter keeps the value from the last iteration.
        gltf::SceneConverter converter(*asset);
        benchmark::DoNotOptimize(converter.defaultScene());
        if (converter.defaultScene()) megapixels = decodedMegapixels(*converter.defaultScene());
    }
    state.counters["images_Mpx"] = megapixels;
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* model : kModels) {
        const std::string name = std::string("Convert/") + std::filesystem::path(model).parent_path().string();
        // The model path is bound as an extra argument to convert; times are reported in
        // milliseconds of wall-clock time rather than CPU time.
        benchmark::RegisterBenchmark(name.c_str(), convert, std::string(model))->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
