#pragma once
// The thumbnailer's process entry: `NAME -s SIZE [--scale N] INPUT OUTPUT`, the call form
// of freedesktop thumbnailers. INPUT is a path or a file:// URI. It asks the provider for a
// thumbnail of at most SIZE x SIZE points at the given scale, draws the reply into an RGBA
// raster of the reply's context size times the scale, and writes OUTPUT as PNG.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/quicklook/Thumbnail.h"

namespace orvalis::quicklook {

// The error domain of the thumbnailer's process entry.
inline constexpr const char* kThumbnailHostErrorDomain = "OrvalisThumbnailHost";

// Codes of kThumbnailHostErrorDomain.
enum ThumbnailHostErrorCode : int {
    kThumbnailHostNoPicture = 1,  // the provider's reply is missing, has an invalid size or could not be drawn
    kThumbnailHostUsage = 2,      // the arguments are wrong (the message ends with the usage line)
};

struct ThumbnailHostOptions {
    int size = 0;
    double scale = 1;
    std::string input;
    std::string output;
};

// Parses the arguments (without the program name); an error names what is wrong.
[[nodiscard]] Result<ThumbnailHostOptions> parseThumbnailHostArguments(const std::vector<std::string>& arguments);

// Makes one request, waits for the one reply and draws it. An error when the provider
// answered with an error, without a reply, or when the drawing block refused.
[[nodiscard]] Result<RasterImage> renderThumbnailRequest(ThumbnailProviderBase& provider,
                                                         const FileThumbnailRequest& request);

// What the process that renders one thumbnail may use. Whatever a document makes of it, the
// render ends within these bounds. Zero means no bound.
struct ThumbnailHostLimits {
    // Its data segment (RLIMIT_DATA: heap, anonymous mappings and thread stacks). Not set
    // in builds with AddressSanitizer, whose shadow memory counts as data.
    std::uint64_t dataBytes = 0;
    // Wall time from the start of the render to its reply.
    std::chrono::milliseconds wallTime{0};

    // 768 MiB of data beyond the threads' stacks, which count whole (two threads per core:
    // the background executor's and the software rasterizer's), and 20 seconds; the stacks
    // are mostly untouched, so the render stays under 1 GiB of memory. Measured on 8 cores:
    // a small model renders from about 300 MiB of data (stacks included), a 15 MB model
    // with large textures from about 450 MiB; below that the software rasterizer fails, in
    // part by crashing on allocations it does not check.
    static ThumbnailHostLimits standard();
};

using ThumbnailProviderFactory = std::function<std::unique_ptr<ThumbnailProviderBase>()>;

// Runs the whole command; returns the process exit status (0 when a reply was drawn and
// written; 2 for bad arguments; 1 otherwise, with the error's message on standard error).
// The provider renders in a child process under `limits`; when that process is stopped at
// a limit or ends without answering (a crash), a log line says so and the request is
// answered by a provider from `makeFallbackProvider` in this process (none: exit status 1).
// The finished PNG goes into OUTPUT in place (see writeFileInPlace), so a caller that
// created OUTPUT and keeps it open reads the picture through its descriptor; nothing is
// written unless the whole picture was drawn and encoded.
int runThumbnailHost(int argc, char** argv, const ThumbnailProviderFactory& makeProvider,
                     const ThumbnailProviderFactory& makeFallbackProvider = {},
                     const ThumbnailHostLimits& limits = ThumbnailHostLimits::standard());

}  // namespace orvalis::quicklook
