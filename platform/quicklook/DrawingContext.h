#pragma once
// A drawing context over an RGBA raster, in pixel units with the origin at the bottom-left
// corner (y grows upwards), as the thumbnail reply's drawing block expects. Starts fully
// transparent. Use from one thread at a time.

#include <utility>

#include "platform/foundation/RasterImage.h"

namespace orvalis::quicklook {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

class DrawingContext {
public:
    DrawingContext(std::uint32_t width, std::uint32_t height) : raster_(width, height) {}

    std::uint32_t width() const { return raster_.width; }
    std::uint32_t height() const { return raster_.height; }

    // Draws `image` upright, scaled into `rect` (not tiled), composited over what is there.
    // Scaling down averages the covered source pixels; scaling up interpolates bilinearly.
    void drawImage(const RasterImage& image, const Rect& rect);

    // The pixels, rows from top to bottom; a context that is done with gives them up
    // without a copy.
    const RasterImage& raster() const& { return raster_; }
    RasterImage raster() && { return std::move(raster_); }

private:
    RasterImage raster_;
};

}  // namespace orvalis::quicklook
