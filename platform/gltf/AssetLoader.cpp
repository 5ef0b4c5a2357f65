#include "platform/gltf/AssetLoader.h"

#include <simdjson.h>

#include <algorithm>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/gltf/internal/LoaderSteps.h"

namespace orvalis::gltf {
namespace {

// The loader's own concurrent queue, made on first use and kept for the process.
dispatch::ThreadPool& loaderQueue() {
    static dispatch::ThreadPool* queue =
        new dispatch::ThreadPool(std::max(2u, std::thread::hardware_concurrency()));
    return *queue;
}

Result<Asset> runSteps(const std::uint8_t* text, std::size_t length, bool padded,
                       const std::optional<Url>& baseFolder, const ReadScope& scope) {
    auto asset = detail::parseDocument(text, length, padded);
    if (!asset) return asset;
    if (auto s = detail::loadBuffers(*asset, baseFolder, scope); !s) return fail(s.error());
    if (auto s = detail::validateBufferViews(*asset); !s) return fail(s.error());
    if (auto s = detail::decodeMeshoptViews(*asset); !s) return fail(s.error());
    if (auto s = detail::decodeDracoPrimitives(*asset); !s) return fail(s.error());
    if (auto s = detail::validateAsset(*asset, length); !s) return fail(s.error());
    if (auto s = detail::loadImages(*asset, baseFolder, scope); !s) return fail(s.error());
    detail::nameUnnamedObjects(*asset);
    return asset;
}

}  // namespace

namespace AssetLoader {

void load(const Url& url, const LoadOptions& options, LoadHandler handler) {
    loaderQueue().async([url, options, handler = std::move(handler)] {
        bool stop = false;
        auto asset = loadFile(url, options);
        if (asset)
            handler(1.0, LoadStatusComplete, std::make_shared<Asset>(std::move(*asset)), std::nullopt, &stop);
        else
            handler(1.0, LoadStatusFailed, nullptr, asset.error(), &stop);
    });
}

Result<Asset> loadFile(const Url& url, const LoadOptions& options) {
    if (!url.isFileURL())
        return fail(detail::loaderError(kInvalidResource, "Only file URLs can be loaded: " + url.absoluteString()));
    auto text = readFile(url.path(), simdjson::SIMDJSON_PADDING);
    if (!text) return fail(text.error());
    return runSteps(text->data(), text->size(), true, url.deletingLastPathComponent(), options.readScope);
}

Result<Asset> parse(std::span<const std::uint8_t> document, const std::optional<Url>& baseFolder) {
    return runSteps(document.data(), document.size(), false, baseFolder, ReadScope{});
}

}  // namespace AssetLoader

}  // namespace orvalis::gltf
