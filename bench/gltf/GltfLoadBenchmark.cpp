// Loading speed of the glTF asset loader beside a baseline that only reads the files and
// parses the JSON with simdjson. For each model:
//   Load/<model>      the full load; counters: MB/s over the bytes read, baseline_ms and
//                     ratio (full load / baseline, the figure to watch)
// Models: every .gltf of tests/data/models and two generated ones, "Large-embedded" (a
// 48 MB buffer as a data: URI) and "Large-external" (the same bytes in a .bin file).

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Files.h"
#include "platform/gltf/AssetLoader.h"
#include "scene-loading/GLTFDracoBootstrap.h"

namespace {

using namespace orvalis;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads every file the document names and parses the JSON: what any loader must do.
std::size_t baseline(const fs::path& document) {
    auto text = readFile(document.string(), simdjson::SIMDJSON_PADDING);
    if (!text) std::abort();
    std::size_t bytes = text->size();
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text->data(), text->size(), false).get(root)) std::abort();
    for (const char* list : {"buffers", "images"}) {
        simdjson::dom::array items;
        if (root[list].get(items)) continue;
        for (simdjson::dom::element item : items) {
            std::string_view uri;
            if (item["uri"].get(uri) || uri.substr(0, 5) == "data:") continue;
            auto decoded = percentDecode(uri);
            auto file = readFile((document.parent_path() / *decoded).string());
            if (!file) std::abort();
            bytes += file->size();
            benchmark::DoNotOptimize(file->data());
        }
    }
    benchmark::DoNotOptimize(root);
    return bytes;
}

double medianBaselineMs(const fs::path& document, std::size_t& bytes) {
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        const auto start = Clock::now();
        bytes = baseline(document);
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Load(benchmark::State& state, fs::path document) {
    GLTFDracoBootstrap::enable();
    std::size_t bytes = 0;
    const double baselineMs = medianBaselineMs(document, bytes);
    double totalMs = 0;
    for (auto _ : state) {
        // Timed with the asset's release, as the baseline's buffers are released.
        const auto start = Clock::now();
        {
            auto asset = gltf::AssetLoader::loadFile(Url::fileURL(document.string()));
            if (!asset) {
                state.SkipWithError(asset.error().message.c_str());
                return;
            }
            benchmark::DoNotOptimize(asset->buffers.data());
        }
        totalMs += millisecondsSince(start);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["baseline_ms"] = baselineMs;
    state.counters["ratio"] = totalMs / static_cast<double>(state.iterations()) / baselineMs;
}

// A document with one 48 MB buffer of vertex data, embedded as a data: URI or external.
fs::path generateLarge(const fs::path& folder, bool embedded) {
    constexpr std::size_t kVertices = 1'000'000;  // 12 floats each: 48 MB
    std::vector<std::uint8_t> bytes(kVertices * 48);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.f, 1.f);
    auto* floats = reinterpret_cast<float*>(bytes.data());
    for (std::size_t i = 0; i < kVertices * 12; ++i) floats[i] = value(random);
    const std::string name = embedded ? "Large-embedded" : "Large-external";
    std::string uri;
    if (embedded) {
        uri = "data:application/octet-stream;base64," + base64Encode(bytes);
    } else {
        uri = name + ".bin";
        std::ofstream(folder / uri, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string accessors, attributes;
    const char* names[] = {"POSITION", "NORMAL", "TANGENT", "TEXCOORD_0"};
    const int sizes[] = {3, 3, 4, 2};
    const char* types[] = {"VEC3", "VEC3", "VEC4", "VEC2"};
    int offset = 0;
    for (int a = 0; a < 4; ++a) {
        accessors += std::string(a ? "," : "") + R"({"bufferView":0,"byteOffset":)" + std::to_string(offset) +
                     R"(,"componentType":5126,"count":)" + std::to_string(kVertices) + R"(,"type":")" + types[a] + "\"}";
        attributes += std::string(a ? "," : "") + "\"" + names[a] + "\":" + std::to_string(a);
        offset += sizes[a] * 4;
    }
    const fs::path path = folder / (name + ".gltf");
    std::ofstream(path) << R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" << bytes.size() << R"(,"uri":")"
                        << uri << R"("}],"bufferViews":[{"buffer":0,"byteLength":)" << bytes.size()
                        << R"(,"byteStride":48}],"accessors":[)" << accessors
                        << R"(],"meshes":[{"primitives":[{"attributes":{)" << attributes
                        << R"(}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";
    return path;
}

void registerModel(const std::string& name, const fs::path& document) {
    benchmark::RegisterBenchmark(("Load/" + name).c_str(), Load, document)->Unit(benchmark::kMillisecond);
}

// The generated models are written on first use, so a filtered run does not pay for them.
void registerGenerated(const fs::path& folder, bool embedded) {
    const std::string name = embedded ? "Large-embedded" : "Large-external";
    const fs::path document = folder / (name + ".gltf");
    auto ensure = [=] {
        if (!fs::exists(document)) generateLarge(folder, embedded);
    };
    benchmark::RegisterBenchmark(("Load/" + name).c_str(), [=](benchmark::State& state) {
        ensure();
        Load(state, document);
    })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path assets = fs::path(ORVALIS_MODELS_DIR);
    std::vector<fs::path> documents;
    if (fs::is_directory(assets))
        for (const auto& entry : fs::recursive_directory_iterator(assets))
            if (entry.path().extension() == ".gltf") documents.push_back(entry.path());
    std::sort(documents.begin(), documents.end());
    for (const fs::path& document : documents) registerModel(document.parent_path().filename().string(), document);

    const fs::path folder = fs::temp_directory_path() / "orvalis-bench-gltf";
    fs::create_directories(folder);
    registerGenerated(folder, false);
    registerGenerated(folder, true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder);
    return 0;
}
