#pragma once
// The glTF asset loader: reads a .gltf document with its external buffer and image files
// and "data:" URIs into an Asset, on the loader's own concurrent queue.
// Loads are independent; every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/foundation/Error.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Url.h"
#include "platform/gltf/Asset.h"
#include "platform/gltf/JsonDocument.h"

namespace orvalis::gltf {

// Options of a load. The viewer passes no read scope; the extensions pass the folders they
// may read.
struct LoadOptions {
    // External buffer and image files are read only inside this scope (default: anywhere).
    ReadScope readScope;
    // The budget of decoded bytes and the image size of the load (DecodeBudget.h); by
    // default nothing is counted and images are decoded whole.
    DecodeLimits limits;
};

// Status codes of the handler.
enum LoadStatus : int {
    LoadStatusFailed = -1,
    LoadStatusComplete = 4,
};

// Called on the loader's queue once a load has ended: (progress 0..1, status, asset or
// none, error or none, stop flag). Complete: status 4 with the asset and no error.
// Failed: status -1 with an error and no asset.
using LoadHandler = std::function<void(double progress, int status, std::shared_ptr<Asset> asset,
                                       const std::optional<Error>& error, bool* stop)>;

// The error domain of the loader's own errors.
inline constexpr const char* kGltfErrorDomain = "GltfAssetLoader";

// Codes of kGltfErrorDomain.
enum LoaderErrorCode : int {
    kInvalidJson = 1,           // the document is not valid JSON
    kInvalidDocument = 2,       // not a glTF 2.0 document: wrong types, indices or version, or a .glb file
    kUnsupportedExtension = 3,  // the document requires an extension this loader does not read
    kInvalidResource = 4,       // a buffer or image cannot be read: missing file, bad data: URI, not a file URL
    kInvalidData = 5,           // the bytes contradict the document: short buffers, accessors out of range
    kDecodeFailed = 6,          // compressed data (Draco, meshopt) could not be decoded
};

namespace AssetLoader {

// Loads the .gltf document at the file URL on the loader's queue and reports to `handler`.
// A load whose `options.limits.cancellation` is raised stops before its next step and
// fails with the cancellation error.
void load(const Url& url, const LoadOptions& options, LoadHandler handler);
// The same for a document already read and parsed from the file at `url` (whose folder
// holds its relative resources): the loader builds the asset from that parse and reads the
// file no more. A document that is no JSON fails as loading its file would.
void load(std::shared_ptr<const JsonDocument> document, const Url& url, const LoadOptions& options,
          LoadHandler handler);

// The same, synchronously, on the calling thread; the document is read as
// JsonDocument::read reads it, within the budget of `options`.
[[nodiscard]] Result<Asset> loadFile(const Url& url, const LoadOptions& options = {});

// Parses a document held in memory. Relative uris are resolved against `baseFolder`
// (a folder URL); with none, only "data:" URIs can be read.
[[nodiscard]] Result<Asset> parse(std::span<const std::uint8_t> document, const std::optional<Url>& baseFolder,
                                  const LoadOptions& options = {});

}  // namespace AssetLoader

}  // namespace orvalis::gltf
