// Off-screen snapshots of a generated scene: a lit sphere of physically based material.
// Run by hand: build/default/bin/bench_render

#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/render/Renderer.h"

namespace {

using namespace orvalis;

// Builds a UV sphere of radius 1: rings = segments / 2 rows of segments + 1 vertices each, the
// seam column duplicated; for 128 that is 65 × 129 = 8385 vertices and 64 × 128 × 2 = 16384
// triangles. The camera node is returned through the reference.
std::shared_ptr<scenegraph::Scene> sphereScene(int segments, std::shared_ptr<scenegraph::Node>& camera) {
    scenegraph::GeometryElement e;
    const int rings = segments / 2;
    e.positions.components = e.normals.components = 3;
    for (int r = 0; r <= rings; ++r) {
        // Theta runs from 0 at one pole to pi at the other, so rows 0 and rings are the poles.
        const double theta = M_PI * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const double phi = 2 * M_PI * s / segments;
            const float x = static_cast<float>(std::sin(theta) * std::cos(phi));
            const float y = static_cast<float>(std::cos(theta));
            const float z = static_cast<float>(std::sin(theta) * std::sin(phi));
            e.positions.data.insert(e.positions.data.end(), {x, y, z});
            // On a unit sphere the outward normal equals the position.
            e.normals.data.insert(e.normals.data.end(), {x, y, z});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // a is the vertex at row r and column s, b the same column one row down; with 128
            // segments, r = 1 and s = 0 give a = 129 and b = 258.
            const auto a = static_cast<std::uint32_t>(r * (segments + 1) + s), b = a + segments + 1;
            // Two triangles per quad, both built from the same four corners.
            e.indices.insert(e.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    auto geometry = std::make_shared<scenegraph::Geometry>();
    geometry->elements.push_back(std::move(e));
    auto material = std::make_shared<scenegraph::Material>();
    material->baseColorFactor = {0.8, 0.5, 0.2, 1};
    material->metallicFactor = 0.5;
    material->roughnessFactor = 0.4;
    geometry->materials.push_back(material);

    auto scene = std::make_shared<scenegraph::Scene>();
    auto node = scenegraph::Node::make("sphere");
    node->setGeometry(geometry);
    (void)scene->rootNode()->addChild(node);
    camera = scenegraph::Node::make("camera");
    camera->setCamera(std::make_shared<scenegraph::Camera>());
    // The camera sits above and in front of the sphere and is then aimed at the origin.
    camera->setPosition({0, 1, 3});
    (void)scene->rootNode()->addChild(camera);
    camera->lookAt({0, 0, 0});
    return scene;
}

// A warm renderer: the cost of one more picture of the same scene.
void BM_Snapshot(benchmark::State& state) {
    auto device = render::Device::systemDefault();
    if (!device) {
        state.SkipWithError("no render device");
        return;
    }
    std::shared_ptr<scenegraph::Node> camera;
    auto scene = sphereScene(128, camera);
    render::Renderer renderer(device);
    renderer.setScene(scene);
    renderer.setPointOfView(camera);
    renderer.setAutoenablesDefaultLighting(true);
    // range(0) is the square image side; a nonzero range(1) selects 4x multisampling.
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto mode = state.range(1) ? render::AntialiasingMode::Multisampling4X : render::AntialiasingMode::None;
    // Only the snapshot is timed; the device, scene and renderer setup above stay outside the
    // loop.
    for (auto _ : state) {
        auto image = renderer.snapshot(0, size, size, mode);
        if (!image) state.SkipWithError(image.error().message.c_str());
        benchmark::DoNotOptimize(image);
    }
}
// Four cases: 256 and 1024 pixels, each with and without multisampling.
BENCHMARK(BM_Snapshot)->Args({256, 0})->Args({256, 1})->Args({1024, 0})->Args({1024, 1})->Unit(benchmark::kMillisecond);

// A new renderer each time (its own context, program, meshes): what a thumbnail pays after
// the process has opened the device once.
void BM_FirstSnapshotOfANewRenderer(benchmark::State& state) {
    auto device = render::Device::systemDefault();
    if (!device) {
        state.SkipWithError("no render device");
        return;
    }
    std::shared_ptr<scenegraph::Node> camera;
    auto scene = sphereScene(128, camera);
    for (auto _ : state) {
        // The renderer is built inside the loop, so its setup is timed, while the device and scene
        // are created once and shared.
        render::Renderer renderer(device);
        renderer.setScene(scene);
        renderer.setPointOfView(camera);
        renderer.setAutoenablesDefaultLighting(true);
        auto image = renderer.snapshot(0, 256, 256, render::AntialiasingMode::None);
        if (!image) state.SkipWithError(image.error().message.c_str());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_FirstSnapshotOfANewRenderer)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which parses benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
