#include "scene-loading/GltfSceneLoader.h"

#include <algorithm>
#include <cerrno>
#include <future>

#include <simdjson.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/SecurityScopedAccess.h"
#include "platform/foundation/Text.h"
#include "platform/gltf/AssetLoader.h"
#include "platform/gltf/SceneConverter.h"
#include "scene-loading/internal/CompletionGate.h"
#include "scene-loading/GLTFDracoBootstrap.h"
#include "scene-loading/GltfFolderTokenStore.h"

namespace orvalis::GltfSceneLoader {
namespace {

constexpr const char* kResourceKeys[] = {"buffers", "images"};
constexpr const char* kUnsupportedResource = "Only local relative resource paths and data URIs are supported: ";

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
Result<GltfSceneOutput> resultOfReport(int status, const std::shared_ptr<gltf::Asset>& asset,
                                       const std::optional<Error>& error) {
    if (error) return fail(*error);
    if (status == gltf::LoadStatusFailed) return fail(makeError("GLTF loading failed."));
    if (!asset) return fail(makeError("The GLTF loader returned no asset."));
    gltf::SceneConverter converter(*asset);
    auto scene = converter.defaultScene();
    if (!scene) return fail(makeError("Failed to create a scene from the GLTF asset."));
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

// The steps of a load after the URL check, run where the build says (see the header).
// `deliver` hands the result to the waiting caller.
void runLoad(const Url& url, bool isExtension, const dispatch::CancellationToken& cancellation,
             std::function<void(Result<GltfSceneOutput>)> deliver,
             std::function<void(std::function<void()>)> resume) {
    GltfFolderTokenStore::activateSharedFolderAccess();
    const bool accessStarted = SecurityScopedAccess::start(url);
    const ReadScope scope = resourceScope(url, isExtension);

    // Every failure after the URL check: one log line, access closed, then the error.
    auto finish = [url, accessStarted, deliver](Result<GltfSceneOutput> result) {
        if (!result) logger().error("GLTF load failed: %{public}s: %{public}s", {url.path(), result.error().message});
        if (accessStarted) SecurityScopedAccess::stop(url);
        deliver(std::move(result));
    };

    if (auto valid = validateResourceURIs(url, scope); !valid) {
        finish(fail(valid.error()));
        return;
    }
    GLTFDracoBootstrap::enable();

    auto gate = std::make_shared<CompletionGate>();
    // The asset loader reads the files again, inside the same scope.
    gltf::LoadOptions options;
    options.readScope = scope;
    gltf::AssetLoader::load(
        url, options,
        [gate, cancellation, finish, resume](double, int status, std::shared_ptr<gltf::Asset> asset,
                                             const std::optional<Error>& error, bool*) {
            // Progress reports are not read; only the first terminal report counts.
            if (!error && status != gltf::LoadStatusComplete && status != gltf::LoadStatusFailed) return;
            if (!gate->complete()) return;
            auto result = std::make_shared<Result<GltfSceneOutput>>(resultOfReport(status, asset, error));
            resume([result, cancellation, finish] {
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
    auto bytes = readFile(url.path(), simdjson::SIMDJSON_PADDING);
    if (!bytes) return fail(bytes.error());

    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // The read left the parser's padding readable: it parses the bytes in place.
    if (const auto code = parser.parse(bytes->data(), bytes->size(), false).get(root); code != simdjson::SUCCESS)
        return fail(jsonError(code));
    simdjson::dom::object document;
    if (root.get_object().get(document) != simdjson::SUCCESS) return fail(makeError("Invalid GLTF document."));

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

void load(const Url& from, dispatch::Queue& callerExecutor, const dispatch::CancellationToken& cancellation,
          Completion completion) {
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

    if (isExtension) {
        // The extensions run every step of their own on the background executor.
        auto resume = [](std::function<void()> step) { dispatch::backgroundExecutor().async(std::move(step)); };
        dispatch::backgroundExecutor().async([from, cancellation, report, resume] {
            runLoad(from, true, cancellation, report, resume);
        });
    } else {
        // The viewer runs them here and resumes on the caller's executor after the wait.
        auto resume = [&callerExecutor](std::function<void()> step) { callerExecutor.async(std::move(step)); };
        runLoad(from, false, cancellation, report, resume);
    }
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
