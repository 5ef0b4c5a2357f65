#pragma once
// The thumbnailer's process entry: `NAME -s SIZE [--scale N] INPUT OUTPUT`, the call form
// of freedesktop thumbnailers. INPUT is a path or a file:// URI. It asks the provider for a
// thumbnail of at most SIZE x SIZE points at the given scale, draws the reply into an RGBA
// raster of the reply's context size times the scale, and writes OUTPUT as PNG.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/quicklook/Thumbnail.h"

namespace orvalis::quicklook {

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

// Runs the whole command; returns the process exit status (0 when a reply was drawn and
// written; 2 for bad arguments; 1 otherwise, with the error's message on standard error).
// The finished PNG goes into OUTPUT in place (see writeFileInPlace), so a caller that
// created OUTPUT and keeps it open reads the picture through its descriptor; nothing is
// written unless the whole picture was drawn and encoded.
int runThumbnailHost(int argc, char** argv, const std::function<std::unique_ptr<ThumbnailProviderBase>()>& makeProvider);

}  // namespace orvalis::quicklook
