/*
 * Composites a raster picture into the context's own raster, scaled into a rectangle given with a
 * bottom-left origin. drawImage walks every destination pixel the rectangle touches, maps that
 * pixel back to a footprint in source pixels and samples it there: a box average when either axis
 * shrinks, bilinear interpolation otherwise. Each sample is blended in premultiplied form over the
 * destination, weighted by how much of the pixel the rectangle covers. An exact-size draw at
 * integer position takes a faster path that copies straight onto transparent destination pixels.
 * The helpers all work in premultiplied RGBA doubles in 0..1.
 */
#include "platform/quicklook/DrawingContext.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvalis::quicklook {
namespace {

using Premultiplied = std::array<double, 4>;

// Turns 8-bit straight-alpha RGBA into premultiplied doubles; for example (255, 0, 0, 128) becomes
// about (0.502, 0, 0, 0.502).
Premultiplied premultipliedAt(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = image.pixel(x, y);
    const double a = p[3] / 255.0;
    return {p[0] / 255.0 * a, p[1] / 255.0 * a, p[2] / 255.0 * a, a};
}

// Average of the source pixels under the footprint [x0, x1) x [y0, y1), weighted by cover.
Premultiplied boxSample(const RasterImage& image, double x0, double x1, double y0, double y1) {
    // Each source pixel the footprint touches is weighted by the overlapped area. For example, x0
    // = 0.5 and x1 = 2.0 visit columns 0 and 1 with weights 0.5 and 1.0. Pixels outside the image
    // are skipped, so the result averages only the pixels inside it.
    Premultiplied sum{0, 0, 0, 0};
    double total = 0;
    const auto firstX = static_cast<std::int64_t>(std::floor(x0));
    const auto lastX = static_cast<std::int64_t>(std::ceil(x1));
    const auto firstY = static_cast<std::int64_t>(std::floor(y0));
    const auto lastY = static_cast<std::int64_t>(std::ceil(y1));
    for (std::int64_t sy = firstY; sy < lastY; ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        if (wy <= 0 || sy < 0 || sy >= image.height) continue;
        for (std::int64_t sx = firstX; sx < lastX; ++sx) {
            const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
            if (wx <= 0 || sx < 0 || sx >= image.width) continue;
            const auto p = premultipliedAt(image, static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
            const double w = wx * wy;
            for (int c = 0; c < 4; ++c) sum[c] += p[c] * w;
            total += w;
        }
    }
    // A footprint lying wholly outside the image leaves total at 0, and transparent black is
    // returned.
    if (total > 0)
        for (auto& c : sum) c /= total;
    return sum;
}

// u and v are in source pixels, with pixel centres at +0.5; the shift lines them up with those
// centres. The clamp repeats edge pixels beyond the outer centres. For example, u = 1.0 gives fx =
// 0.5, x0 = 0, tx = 0.5: halfway between columns 0 and 1. Callers pass a non-empty image.
Premultiplied bilinearSample(const RasterImage& image, double u, double v) {
    const double fx = std::clamp(u - 0.5, 0.0, image.width - 1.0);
    const double fy = std::clamp(v - 0.5, 0.0, image.height - 1.0);
    const auto x0 = static_cast<std::uint32_t>(fx);
    const auto y0 = static_cast<std::uint32_t>(fy);
    const std::uint32_t x1 = std::min(x0 + 1, image.width - 1);
    const std::uint32_t y1 = std::min(y0 + 1, image.height - 1);
    const double tx = fx - x0, ty = fy - y0;
    const auto a = premultipliedAt(image, x0, y0), b = premultipliedAt(image, x1, y0);
    const auto c = premultipliedAt(image, x0, y1), d = premultipliedAt(image, x1, y1);
    Premultiplied out{};
    for (int i = 0; i < 4; ++i)
        out[i] = (a[i] * (1 - tx) + b[i] * tx) * (1 - ty) + (c[i] * (1 - tx) + d[i] * tx) * ty;
    return out;
}

}  // namespace

void DrawingContext::drawImage(const RasterImage& image, const Rect& rect) {
    // The negated comparisons also reject NaN sizes.
    if (image.empty() || !(rect.width > 0) || !(rect.height > 0)) return;
    // Flip the bottom-left based rectangle into raster rows.
    const double top = raster_.height - (rect.y + rect.height);
    const double left = rect.x;
    const double scaleX = image.width / rect.width;   // source pixels per destination pixel
    const double scaleY = image.height / rect.height;

    // Floor and ceil include partially covered edge pixels; the range is then clipped to the
    // raster.
    const auto firstX = static_cast<std::int64_t>(std::max(0.0, std::floor(left)));
    const auto lastX = static_cast<std::int64_t>(std::min<double>(raster_.width, std::ceil(left + rect.width)));
    const auto firstY = static_cast<std::int64_t>(std::max(0.0, std::floor(top)));
    const auto lastY = static_cast<std::int64_t>(std::min<double>(raster_.height, std::ceil(top + rect.height)));
    // Pixel for pixel (the usual thumbnail reply: a picture of the context's size): over a
    // transparent pixel the composite below gives back the source pixel exactly (its colour
    // cleared where it is fully transparent), so it is copied instead of being computed.
    const bool pixelForPixel = rect.width == image.width && rect.height == image.height &&
                               left == std::floor(left) && top == std::floor(top);

    // Composites the picture over destination pixel (x, y), which the rectangle covers by `cover`.
    const auto compositeAt = [&](std::int64_t x, std::int64_t y, double cover) {
        auto* d = raster_.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        // The pixel is clipped to the rectangle, made relative to its left or top edge, and scaled
        // into source pixels.
        const double sx0 = (std::max<double>(x, left) - left) * scaleX;
        const double sx1 = (std::min<double>(x + 1, left + rect.width) - left) * scaleX;
        const double sy0 = (std::max<double>(y, top) - top) * scaleY;
        const double sy1 = (std::min<double>(y + 1, top + rect.height) - top) * scaleY;
        // A scale above 1 on either axis means shrinking, where several source pixels fall under
        // one destination pixel.
        const Premultiplied source = (scaleX > 1 || scaleY > 1)
                                         ? boxSample(image, sx0, sx1, sy0, sy1)
                                         : bilinearSample(image, (sx0 + sx1) * 0.5, (sy0 + sy1) * 0.5);
        const double da = d[3] / 255.0;
        Premultiplied dest{d[0] / 255.0 * da, d[1] / 255.0 * da, d[2] / 255.0 * da, da};
        // This is source-over: cover scales the premultiplied source, and the destination keeps 1
        // - srcAlpha * cover. For example, opaque red at cover 0.5 over transparent gives out
        // (0.5, 0, 0, 0.5), stored as (255, 0, 0, 128).
        const double sa = source[3] * cover;
        Premultiplied out{};
        for (int c = 0; c < 4; ++c) out[c] = source[c] * cover + dest[c] * (1 - sa);
        const double outA = out[3];
        // Colours are un-premultiplied for storage; a fully transparent result gets colour 0.
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<std::uint8_t>(std::lround(std::clamp(outA > 0 ? out[c] / outA : 0.0, 0.0, 1.0) * 255));
        d[3] = static_cast<std::uint8_t>(std::lround(std::clamp(outA, 0.0, 1.0) * 255));
    };

    if (pixelForPixel) {
        // Every covered pixel is covered whole; source and destination rows run side by side.
        if (firstX >= lastX) return;
        // Destination column x reads source column x - left; rows work the same way.
        const auto sourceX = static_cast<std::int64_t>(left), sourceY = static_cast<std::int64_t>(top);
        for (std::int64_t y = firstY; y < lastY; ++y) {
            const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(firstX - sourceX),
                                                static_cast<std::uint32_t>(y - sourceY));
            std::uint8_t* d = raster_.pixel(static_cast<std::uint32_t>(firstX), static_cast<std::uint32_t>(y));
            for (std::int64_t x = firstX; x < lastX; ++x, p += 4, d += 4) {
                // A destination pixel that already holds anything needs the full blend.
                if (d[3] != 0) {
                    compositeAt(x, y, 1.0);
                    continue;
                }
                for (int c = 0; c < 4; ++c) d[c] = p[3] == 0 ? 0 : p[c];
            }
        }
        return;
    }

    for (std::int64_t y = firstY; y < lastY; ++y) {
        // Coverage of this destination row by the rectangle (partial at fractional edges).
        const double rowCover = std::min<double>(y + 1, top + rect.height) - std::max<double>(y, top);
        if (rowCover <= 0) continue;
        for (std::int64_t x = firstX; x < lastX; ++x) {
            const double columnCover = std::min<double>(x + 1, left + rect.width) - std::max<double>(x, left);
            if (columnCover <= 0) continue;
            compositeAt(x, y, rowCover * columnCover);
        }
    }
}

}  // namespace orvalis::quicklook
