#include "scene-loading/GltfSceneLoader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <unistd.h>

#include <simdjson.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/SecurityScopedAccess.h"
#include "platform/foundation/Text.h"
#include "platform/gltf/AssetLoader.h"
#include "platform/gltf/DecodeBudget.h"
#include "platform/gltf/JsonDocument.h"
#include "platform/gltf/SceneConverter.h"
#include "scene-loading/internal/CompletionGate.h"
#include "scene-loading/GLTFDracoBootstrap.h"
#include "scene-loading/GltfFolderTokenStore.h"

namespace orvalis::GltfSceneLoader {
namespace {

constexpr const char* kResourceKeys[] = {"buffers", "images"};
constexpr const char* kUnsupportedResource = "Only local relative resource paths and data URIs are supported: ";

// 0: the budget of the program; otherwise set by a test.
std::atomic<std::uint64_t> gDecodeBudgetOverride{0};

Error jsonError(simdjson::error_code code) {
    return Error{"JSONParser", static_cast<int>(code),
                 std::string("The data couldn\u2019t be read because it isn\u2019t valid JSON: ") +
                     simdjson::error_message(code)};
}

// Opens the resource and reads at most one byte of it. A resource that is no regular file
// (a pipe, a device) or lies outside `scope` is refused; other errors of the file system
// pass on.
Status checkResourceUri(const Url& base, std::string_view uri, const ReadScope& scope) {
    if (asciiLowercased(uri.substr(0, 5)) == "data:") return {};

    const auto refused = [&] { return fail(makeError(kUnsupportedResource + std::string(uri))); };
    const auto components = UrlComponents::parse(uri);
    if (!components || components->scheme || components->host || components->query || components->fragment)
        return refused();
    const auto decoded = percentDecode(uri);
    if (!decoded || (!decoded->empty() && decoded->front() == '/')) return refused();
    // ".." segments are followed: a resource beside the document's folder is fine where the
    // scope allows it.
    const std::string path = base.appendingPathComponent(*decoded).standardized().path();
    auto file = openRegularFile(path, scope);  // a close error is ignored
    if (!file) {
        const Error& error = file.error();
        if (error.domain == "NSPOSIXErrorDomain" && (error.code == EINVAL || error.code == EPERM)) return refused();
        return fail(error);
    }
    std::uint8_t byte;
    if (auto got = readFully(file->descriptor.get(), &byte, 1, path); !got) return fail(got.error());
    return {};
}

// Turns a terminal asset-loader report into the load's result (runs on the loader's queue).
// A load nobody waits for any more is not converted.
Result<GltfSceneOutput> resultOfReport(int status, const std::shared_ptr<gltf::Asset>& asset,
                                       const std::optional<Error>& error,
                                       const dispatch::CancellationToken& cancellation) {
    if (error) return fail(*error);
    if (status == gltf::LoadStatusFailed) return fail(makeError("GLTF loading failed."));
    if (!asset) return fail(makeError("The GLTF loader returned no asset."));
    if (cancellation.isCancelled()) return fail(cancellationError());
    gltf::SceneConverter converter(*asset);
    if (cancellation.isCancelled()) return fail(cancellationError());
    auto scene = converter.defaultScene();
    if (!scene) {
        if (converter.error())
            logger().error("GLTF scene conversion failed: %{public}s", {converter.error()->message});
        return fail(makeError("Failed to create a scene from the GLTF asset."));
    }
    return GltfSceneOutput{std::move(scene), converter.animations()};
}

// Where an extension may read a document's resources: the document's own folder tree and
// the folders the user authorized. The viewer reads whatever its user can.
ReadScope resourceScope(const Url& document, bool isExtension) {
    if (!isExtension) return {};
    std::vector<std::string> folders = GltfFolderTokenStore::authorizedFolders();
    folders.push_back(document.deletingLastPathComponent().path());
    return ReadScope::within(folders);
}

// Reads and parses the document once for the whole load: the resource check reads this
// parse, and so does the asset loader. The text and its parse take no more than the budget
// has left, whatever the file says of its size; the parse's share of the budget is held
// until the asset is built.
Result<std::shared_ptr<const gltf::JsonDocument>> readDocument(const Url& url, const gltf::DecodeLimits& limits) {
    return gltf::JsonDocument::read(url.path(), limits);
}

// Ends a load after the URL check: a failure's log line, the access closed, then the result.
void finishLoad(const Url& url, bool accessStarted, const std::function<void(Result<GltfSceneOutput>)>& deliver,
                Result<GltfSceneOutput> result) {
    if (!result) logger().error("GLTF load failed: %{public}s: %{public}s", {url.path(), result.error().message});
    if (accessStarted) SecurityScopedAccess::stop(url);
    deliver(std::move(result));
}

// The steps of a load after the URL check, on the background executor in every build: in
// the viewer too, since they grow with the file and the caller is the main thread. Their
// order is the same everywhere. `deliver` hands the result to the waiting caller. Each step
// looks at the cancellation first: a load nobody waits for any more, or one that the
// program's end reaches, goes no further.
void runLoad(const Url& url, bool isExtension, const dispatch::CancellationToken& cancellation,
             const LoadOptions& options, std::function<void(Result<GltfSceneOutput>)> deliver) {
    if (cancellation.isCancelled()) {
        finishLoad(url, false, deliver, fail(cancellationError()));
        return;
    }
    GltfFolderTokenStore::activateSharedFolderAccess();
    const bool accessStarted = SecurityScopedAccess::start(url);

    auto finish = [url, accessStarted, deliver](Result<GltfSceneOutput> result) {
        finishLoad(url, accessStarted, deliver, std::move(result));
    };
    const auto stopped = [&] {
        if (!cancellation.isCancelled()) return false;
        finish(fail(cancellationError()));
        return true;
    };

    if (stopped()) return;
    const ReadScope scope = resourceScope(url, isExtension);
    gltf::DecodeLimits limits;
    limits.budget = std::make_shared<gltf::DecodeBudget>(decodeBudget());
    limits.maximumImageSide = options.maximumImageSide;
    limits.cancellation = cancellation;
    if (stopped()) return;
    auto document = readDocument(url, limits);
    if (!document) {
        finish(fail(document.error()));
        return;
    }
    if (stopped()) return;
    if (auto valid = validateResourceURIs(**document, url, scope); !valid) {
        finish(fail(valid.error()));
        return;
    }
    if (stopped()) return;
    GLTFDracoBootstrap::enable();

    auto gate = std::make_shared<CompletionGate>();
    // The asset loader reads the resource files, inside the same scope.
    gltf::LoadOptions loadOptions;
    loadOptions.readScope = scope;
    loadOptions.limits = std::move(limits);
    gltf::AssetLoader::load(
        std::move(*document), url, loadOptions,
        [gate, cancellation, finish](double, int status, std::shared_ptr<gltf::Asset> asset,
                                     const std::optional<Error>& error, bool*) {
            // Progress reports are not read; only the first terminal report counts.
            if (!error && status != gltf::LoadStatusComplete && status != gltf::LoadStatusFailed) return;
            if (!gate->complete()) return;
            auto result =
                std::make_shared<Result<GltfSceneOutput>>(resultOfReport(status, asset, error, cancellation));
            asset.reset();
            dispatch::backgroundExecutor().async([result, cancellation, finish] {
                // Cancellation is looked at only once the asset loader has reported.
                if (cancellation.isCancelled()) {
                    finish(fail(cancellationError()));
                    return;
                }
                finish(std::move(*result));
            });
        });
}

}  // namespace

Error makeError(const std::string& message) { return Error{kOrvalisErrorDomain, kOrvalisFailed, message}; }

const Logger& logger() {
    static const Logger* instance = new Logger("com.velmorrow.Orvalis", "SceneLoading");
    return *instance;
}

Status validateResourceURIs(const Url& url, const ReadScope& scope) {
    gltf::DecodeLimits limits;
    limits.budget = std::make_shared<gltf::DecodeBudget>(decodeBudget());
    auto document = readDocument(url, limits);
    if (!document) return fail(document.error());
    return validateResourceURIs(**document, url, scope);
}

Status validateResourceURIs(const gltf::JsonDocument& parsed, const Url& url, const ReadScope& scope) {
    if (parsed.error() != simdjson::SUCCESS) return fail(jsonError(parsed.error()));
    simdjson::dom::object document;
    if (parsed.root().get_object().get(document) != simdjson::SUCCESS) return fail(makeError("Invalid GLTF document."));

    const Url base = url.deletingLastPathComponent();
    for (const char* key : kResourceKeys) {
        simdjson::dom::array list;
        if (document[key].get_array().get(list) != simdjson::SUCCESS) continue;
        // A list with any member that is not an object is not checked at all.
        const bool allObjects = std::all_of(list.begin(), list.end(), [](simdjson::dom::element e) { return e.is_object(); });
        if (!allObjects) continue;
        for (simdjson::dom::element entry : list) {
            std::string_view uri;
            if (entry["uri"].get_string().get(uri) != simdjson::SUCCESS) continue;  // stored in a buffer view
            if (auto checked = checkResourceUri(base, uri, scope); !checked) return checked;
        }
    }
    return {};
}

void setDecodeBudgetForTesting(std::optional<std::uint64_t> bytes) { gDecodeBudgetOverride.store(bytes.value_or(0)); }

std::uint64_t decodeBudget() {
    if (const std::uint64_t forced = gDecodeBudgetOverride.load(); forced > 0) return forced;
    if (Bundle::runsAsExtension()) return kExtensionDecodeBudget;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t memory = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    return std::max(kViewerMinimumDecodeBudget, memory / 2);
}

void load(const Url& from, dispatch::Queue& callerExecutor, const dispatch::CancellationToken& cancellation,
          Completion completion, const LoadOptions& options) {
    // The URL check fails without a log line and before anything else happens.
    const std::string extension = asciiLowercased(from.pathExtension());
    const bool isExtension = Bundle::runsAsExtension();
    auto report = std::move(completion);
    if (!from.isFileURL() || extension != "gltf") {
        if (isExtension) {
            dispatch::backgroundExecutor().async(
                [report] { report(fail(makeError("Only local .gltf files are supported."))); });
        } else {
            report(fail(makeError("Only local .gltf files are supported.")));
        }
        return;
    }

    // The steps run on the background executor; the extensions get the result there, the
    // viewer on its own executor.
    std::function<void(Result<GltfSceneOutput>)> deliver = report;
    if (!isExtension) {
        deliver = [&callerExecutor, report](Result<GltfSceneOutput> result) {
            auto shared = std::make_shared<Result<GltfSceneOutput>>(std::move(result));
            callerExecutor.async([report, shared] { report(std::move(*shared)); });
        };
    }
    dispatch::backgroundExecutor().async([from, isExtension, cancellation, options, deliver] {
        runLoad(from, isExtension, cancellation, options, deliver);
    });
}

Result<GltfSceneOutput> loadAndWait(const Url& from, const dispatch::CancellationToken& cancellation) {
    auto promise = std::make_shared<std::promise<Result<GltfSceneOutput>>>();
    auto future = promise->get_future();
    // Resumptions run on the background executor; this thread only waits.
    load(from, dispatch::backgroundExecutor(), cancellation,
         [promise](Result<GltfSceneOutput> result) { promise->set_value(std::move(result)); });
    return future.get();
}

}  // namespace orvalis::GltfSceneLoader
