#pragma once
// The decoded levels of a KTX2 texture, level 0 first, with how to read their values.
// Plain value; thread-safe.

#include <vector>

#include "platform/foundation/RasterImage.h"

namespace orvalis {

struct Ktx2Images {
    std::vector<RasterImage> levels;  // each half the size of the previous, at least 1x1
    bool srgb = false;                // values are sRGB-encoded (the file's transfer function)
    bool hasAlpha = false;            // the file declares an alpha channel
    bool premultiplied = false;       // the file declares premultiplied alpha
};

}  // namespace orvalis
