// Decoders write every byte of the pictures they return: their buffers are not cleared
// first, so this program hands out every block from operator new pre-filled with a chosen
// byte, and each format must decode to the same pixels whatever that byte was (a byte
// left unwritten would show the filler).

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ConverterTestSupport.h"
#include "platform/gltf/ImageDecoder.h"

namespace {
std::atomic<int> gFillByte{-1};  // -1: blocks are handed out as malloc gives them
}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    if (const int fill = gFillByte.load(std::memory_order_relaxed); fill >= 0) std::memset(block, fill, size);
    return block;
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace orvalis::gltf {
namespace {

// Every block allocated while it lives comes filled with `byte`.
class HeapFill {
public:
    explicit HeapFill(std::uint8_t byte) { gFillByte = byte; }
    ~HeapFill() { gFillByte = -1; }
    HeapFill(const HeapFill&) = delete;
    HeapFill& operator=(const HeapFill&) = delete;
};

// A PNG without an alpha channel (the decoder adds an opaque one).
std::vector<std::uint8_t> rgbPngBytes(const RasterImage& image) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        rgb.insert(rgb.end(), image.pixels.begin() + static_cast<long>(i), image.pixels.begin() + static_cast<long>(i) + 3);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, rgb.data(), 0, nullptr)) << png.message;
    out.resize(size);
    return out;
}

TEST(ImageFill, EveryFormatWritesEveryByteOfItsPicture) {
    const RasterImage original = test::patternImage(7, 5);
    RasterImage opaque = original;
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    const RasterImage large = test::patternImage(61, 37);  // odd sides: the shrink's lone last row and column
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* mime;
        std::uint32_t maximumSide;
        const RasterImage* expected;  // exact pixels where the format is lossless at full size
    } cases[] = {
        {"PNG", test::pngBytes(original), "image/png", 0, &original},
        {"PNG without alpha", rgbPngBytes(original), "image/png", 0, &opaque},
        {"PNG shrunk", test::pngBytes(large), "image/png", 10, nullptr},
        {"JPEG", test::jpegBytes(original, 100), "image/jpeg", 0, nullptr},
        {"JPEG scaled", test::jpegBytes(large, 90), "image/jpeg", 16, nullptr},
        {"WebP lossless", test::webpLosslessBytes(original), "image/webp", 0, &original},
        {"WebP scaled", test::webpLosslessBytes(large), "image/webp", 16, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RasterImage> decoded;
        for (std::uint8_t filler : {0x00, 0xFF, 0x5A}) {
            Result<RasterImage> image;
            {
                HeapFill fill(filler);
                image = decodeImage(c.bytes, c.mime, DecodeLimits{.budget = nullptr, .cancellation = {}, .maximumImageSide = c.maximumSide});
            }
            ASSERT_TRUE(image.has_value()) << image.error().message;
            ASSERT_EQ(image->pixels.size(), image->rowBytes() * image->height);
            decoded.push_back(std::move(*image));
        }
        for (std::size_t i = 1; i < decoded.size(); ++i) {
            EXPECT_EQ(decoded[i].width, decoded[0].width);
            EXPECT_EQ(decoded[i].height, decoded[0].height);
            EXPECT_TRUE(decoded[i].pixels == decoded[0].pixels) << "bytes left unwritten (filler " << i << ")";
        }
        if (c.expected) {
            EXPECT_TRUE(decoded[0].pixels == c.expected->pixels);
        } else if (c.maximumSide > 0) {
            EXPECT_LT(std::max(decoded[0].width, decoded[0].height), std::max(large.width, large.height));
        }
    }
}

}  // namespace
}  // namespace orvalis::gltf
