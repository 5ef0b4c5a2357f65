#pragma once
// Helpers of the scene converter's tests: documents built in code with data: URIs, models
// of tests/data/models, and counting what a converted scene holds.

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/RasterImage.h"
#include "platform/gltf/Asset.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::gltf::test {

// "data:<mime>;base64,..." of `bytes`.
std::string dataUri(const std::string& mime, std::span<const std::uint8_t> bytes);
// A little-endian float buffer as a data: URI.
std::string floatBufferUri(const std::vector<float>& values);

// A w x h RGBA picture whose pixel (x, y) is (x * 40 + 10, y * 40 + 20, 200, 255 - x).
RasterImage patternImage(std::uint32_t width, std::uint32_t height);
std::vector<std::uint8_t> pngBytes(const RasterImage& image);
std::vector<std::uint8_t> jpegBytes(const RasterImage& image, int quality = 95, bool progressive = false);
std::vector<std::uint8_t> webpLosslessBytes(const RasterImage& image);
// Lossy, with the picture's alpha (stored uncompressed when compressing it gains nothing).
std::vector<std::uint8_t> webpLossyBytes(const RasterImage& image, int quality = 75);
// A w x h RGBA picture of pseudo-random bytes (opaque unless `alpha`): no codec shrinks it.
RasterImage noiseImage(std::uint32_t width, std::uint32_t height, bool alpha);

// Parses a document held in a string (only data: URIs); fails the test on error.
Asset parseDocument(const std::string& json);
// Loads a model of tests/data/models, Draco decoder registered.
Result<Asset> loadSharedModel(const std::string& relative);

// What a converted scene holds, nodes below the root.
struct SceneCounts {
    std::size_t nodes = 0, geometries = 0, elements = 0, materials = 0, lights = 0, cameras = 0, skinners = 0,
                morphers = 0, instances = 0, texturedSlots = 0;
};
SceneCounts countScene(const scenegraph::Scene& scene);

// The first node named `name` in the scene.
std::shared_ptr<scenegraph::Node> findNode(const scenegraph::Scene& scene, const std::string& name);

}  // namespace orvalis::gltf::test
