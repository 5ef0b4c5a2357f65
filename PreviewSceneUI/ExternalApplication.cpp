/*
 * Derives an application's identity from the path of its entry file.
 */
#include "PreviewSceneUI/ExternalApplication.h"

#include <cstdlib>
#include <memory>

namespace orvalis {

std::string ExternalApplication::id() const {
    const std::string path = applicationURL.path();
    // realpath allocates the resolved path, which free releases; when it fails, the listed path is
    // standardized instead.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return standardizePath(resolved ? std::string(resolved.get()) : path);
}

}  // namespace orvalis
