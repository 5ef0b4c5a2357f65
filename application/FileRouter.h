#pragma once
// The one queue through which files reach the viewer, from wherever they come (the file
// manager's open requests, the Open command, the command line, a second launch). It keeps
// the .gltf file URLs, holds them until the window-opening action is installed at launch,
// then hands them over one by one in the order they came.
//
// Main thread only; no locks.

#include <functional>
#include <vector>

#include "platform/foundation/Url.h"

namespace orvalis {

class FileRouter {
public:
    // The process-wide router, made on first use and kept until the process ends.
    static FileRouter& shared();

    // Keeps, in order, the file URLs whose extension, lower-cased, is exactly "gltf"
    // (other extensions, .glb and ".gltf.zip" included, and every URL that is not a file
    // URL are dropped without a message), queues them, then flushes.
    void route(const std::vector<Url>& urls);
    // Hands every queued URL to `openWindowAction`, in order, once it is installed; the
    // queue is emptied before the first call, so an action may route again. Without an
    // action the URLs keep waiting.
    void flush();

    // URLs routed but not yet handed over.
    const std::vector<Url>& buffer() const { return buffer_; }

    // Opens a window for one URL; installed once at launch, then `flush` is called.
    std::function<void(const Url&)> openWindowAction;

private:
    std::vector<Url> buffer_;
};

}  // namespace orvalis
