/*
 * Loads a glTF asset from a file URL, from caller-supplied bytes, or from an already parsed JSON
 * document. Each path builds the object model first, then runs one fixed order of steps: load
 * buffers, validate views, decode meshopt views, decode Draco primitives, validate the asset, load
 * images, and name unnamed objects. A cancelled load stops before the next step, and any failure
 * ends the load with that step's error. The asynchronous entry points run the whole chain on one
 * shared queue and call the handler once with progress 1.0.
 */
#include "platform/gltf/AssetLoader.h"

#include <simdjson.h>

#include <algorithm>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/gltf/JsonDocument.h"
#include "platform/gltf/internal/LoaderSteps.h"

namespace orvalis::gltf {
namespace {

// The loader's own concurrent queue, made on first use; it ends with the program's
// background work.
dispatch::ThreadPool& loaderQueue() {
    // Made once on first call with at least two threads; function-local static initialization is
    // thread-safe.
    static dispatch::ThreadPool& queue = dispatch::makeProgramPool(std::max(2u, std::thread::hardware_concurrency()));
    return queue;
}

// The steps after the parse. A cancelled load stops before its next step.
Result<Asset> runSteps(Result<Asset> asset, std::size_t length, const std::optional<Url>& baseFolder,
                       const LoadOptions& options) {
    // A parse or build failure passes through unchanged and no step runs.
    if (!asset) return asset;
    const ReadScope& scope = options.readScope;
    const dispatch::CancellationToken& cancellation = options.limits.cancellation;
    const auto stopped = [&] { return cancellation.isCancelled(); };
    if (stopped()) return fail(cancellationError());
    // Buffers must hold their bytes before views can be checked against them, and meshopt views
    // are decoded only after their ranges are known to be valid.
    if (auto s = detail::loadBuffers(*asset, baseFolder, scope); !s) return fail(s.error());
    if (stopped()) return fail(cancellationError());
    if (auto s = detail::validateBufferViews(*asset); !s) return fail(s.error());
    if (stopped()) return fail(cancellationError());
    if (auto s = detail::decodeMeshoptViews(*asset); !s) return fail(s.error());
    if (stopped()) return fail(cancellationError());
    if (auto s = detail::decodeDracoPrimitives(*asset); !s) return fail(s.error());
    if (stopped()) return fail(cancellationError());
    // Both decoders run before this check, so the buffers and accessors they append are part of
    // the asset it validates.
    if (auto s = detail::validateAsset(*asset, length); !s) return fail(s.error());
    if (stopped()) return fail(cancellationError());
    if (auto s = detail::loadImages(*asset, baseFolder, scope); !s) return fail(s.error());
    // Runs last, so objects appended by the decoders also receive names.
    detail::nameUnnamedObjects(*asset);
    return asset;
}

Result<Asset> runSteps(const std::uint8_t* text, std::size_t length, bool padded,
                       const std::optional<Url>& baseFolder, const LoadOptions& options) {
    return runSteps(detail::parseDocument(text, length, padded, options.limits), length, baseFolder, options);
}

// The steps from a parsed document on.
Result<Asset> runSteps(std::shared_ptr<const JsonDocument> document, const std::optional<Url>& baseFolder,
                       const LoadOptions& options) {
    // Kept in a lambda so that the document can be released as soon as the object model exists.
    const auto build = [&]() -> Result<Asset> {
        if (options.limits.cancellation.isCancelled()) return fail(cancellationError());
        if (document->error() != simdjson::SUCCESS) return fail(detail::invalidJsonError(document->error()));
        return detail::buildAsset(document->root(), options.limits);
    };
    Result<Asset> asset = build();
    // Read before the reset, because the document may be freed then.
    const std::size_t length = document->length();
    // The text and its parse are not needed past the object model.
    document.reset();
    return runSteps(std::move(asset), length, baseFolder, options);
}

// The asset is moved into a shared_ptr for the handler; a failure passes a null asset with the
// error instead.
void report(Result<Asset> asset, const LoadHandler& handler) {
    bool stop = false;
    if (asset)
        handler(1.0, LoadStatusComplete, std::make_shared<Asset>(std::move(*asset)), std::nullopt, &stop);
    else
        handler(1.0, LoadStatusFailed, nullptr, asset.error(), &stop);
}

}  // namespace

namespace AssetLoader {

void load(const Url& url, const LoadOptions& options, LoadHandler handler) {
    // url and options are copied into the task, so the caller's copies need not outlive the call.
    loaderQueue().async([url, options, handler = std::move(handler)] { report(loadFile(url, options), handler); });
}

void load(std::shared_ptr<const JsonDocument> document, const Url& url, const LoadOptions& options,
          LoadHandler handler) {
    loaderQueue().async([document = std::move(document), url, options, handler = std::move(handler)]() mutable {
        // Relative URIs in the document resolve against the folder that holds the file.
        report(runSteps(std::move(document), url.deletingLastPathComponent(), options), handler);
    });
}

Result<Asset> loadFile(const Url& url, const LoadOptions& options) {
    // Checked before any read, so other URL schemes fail at once.
    if (!url.isFileURL())
        return fail(detail::loaderError(kInvalidResource, "Only file URLs can be loaded: " + url.absoluteString()));
    if (options.limits.cancellation.isCancelled()) return fail(cancellationError());
    auto document = JsonDocument::read(url.path(), options.limits);
    if (!document) return fail(document.error());
    return runSteps(std::move(*document), url.deletingLastPathComponent(), options);
}

Result<Asset> parse(std::span<const std::uint8_t> document, const std::optional<Url>& baseFolder,
                    const LoadOptions& options) {
    // The caller's bytes are passed with padded set to false.
    return runSteps(document.data(), document.size(), false, baseFolder, options);
}

}  // namespace AssetLoader

}  // namespace orvalis::gltf
