#pragma once
// The one door through which every program loads a .gltf file into a scene: it refuses
// anything but a local .gltf file, makes the shared folder tokens effective, opens
// security-scoped access to the file, checks every external resource that the document
// names, registers the Draco bridge, and hands the file to the asset loader, whose queue
// parses and converts it.
//
// What may be read: the viewer reads whatever its user can; the extensions read resources
// only inside the document's own folder tree and the folders the user authorized (symbolic
// links resolved), and refuse anything else as they refuse a uri that is no relative path.
// Only regular files are read, never a pipe or a device.
//
// Where the steps run: after the URL check, on the background executor in every program
// (they read and parse the file, so their cost grows with it, and the viewer's caller is
// its main thread). The completion is delivered on the caller's executor in the viewer and
// on the background executor in the extensions (Bundle::runsAsExtension()). The document
// is read and parsed once per load: the resource check and the asset loader share the
// parse. Parsing the object model and conversion run on the asset loader's queue. Loads of
// different files may run at the same time; each is independent.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Url.h"
#include "platform/gltf/JsonDocument.h"
#include "scene-loading/GltfSceneOutput.h"

namespace orvalis::GltfSceneLoader {

using Completion = std::function<void(Result<GltfSceneOutput>)>;

// The decoded bytes one load may make (platform/gltf/DecodeBudget.h): in the extensions,
// which the desktop runs on every file a user downloads, kExtensionDecodeBudget; in the
// viewer, which the user runs on a file of their choosing, half the machine's memory but at
// least kViewerMinimumDecodeBudget. A load past it fails with an error naming what did not fit.
inline constexpr std::uint64_t kExtensionDecodeBudget = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kViewerMinimumDecodeBudget = std::uint64_t{1} << 30;
std::uint64_t decodeBudget();

// What a caller may ask of a load.
struct LoadOptions {
    // Images are decoded no wider or higher than this (0: whole); a thumbnail needs less.
    std::uint32_t maximumImageSide = 0;
};

// Loads the file at `from`; `completion` is called exactly once, on `callerExecutor` in the
// viewer and on the background executor in the extensions. A `cancellation` raised while
// the asset loader works stops it at its next step (no further image is decoded, nothing is
// converted) and makes the load fail with the cancellation error once it reports; raised
// earlier, the load stops before its next step. A load that the program's end reaches
// (dispatch::endBackgroundWork) stops likewise, or is dropped with its completion while
// still queued.
void load(const Url& from, dispatch::Queue& callerExecutor, const dispatch::CancellationToken& cancellation,
          Completion completion, const LoadOptions& options = {});

// Loads and waits for the result on the calling thread; the completion's work runs on the
// background executor, so the calling thread must not be one of its threads.
[[nodiscard]] Result<GltfSceneOutput> loadAndWait(const Url& from,
                                                  const dispatch::CancellationToken& cancellation = {});

// Checks each "uri" of the document's "buffers" and "images": a "data:" URI (any letter
// case) or a relative local path naming a readable regular file inside `scope`. Reads the
// document once more and at most one byte of each named file.
[[nodiscard]] Status validateResourceURIs(const Url& url, const ReadScope& scope = {});
// The same check on a document already read and parsed from `url` (what a load does).
[[nodiscard]] Status validateResourceURIs(const gltf::JsonDocument& document, const Url& url,
                                          const ReadScope& scope = {});

// The error domain of makeError.
inline constexpr const char* kOrvalisErrorDomain = "Orvalis";

// Codes of kOrvalisErrorDomain.
enum OrvalisErrorCode : int {
    kOrvalisFailed = 1,  // the scene could not be loaded; the message says why
};

// Domain kOrvalisErrorDomain, code kOrvalisFailed, the message as description.
Error makeError(const std::string& message);
const Logger& logger();

// Replaces decodeBudget() (tests, which show the budget's work without gigabytes); none
// restores it.
void setDecodeBudgetForTesting(std::optional<std::uint64_t> bytes);

}  // namespace orvalis::GltfSceneLoader
