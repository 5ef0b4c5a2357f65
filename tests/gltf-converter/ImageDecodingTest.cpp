// Image decoding: each format decodes to the right size and pixels (pictures encoded here,
// and the corpus's own files against their PNG originals), the type comes from the bytes
// before the MIME type, damaged data fails cleanly, and absurd sizes are refused before
// anything is allocated.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ConverterTestSupport.h"
#include "platform/foundation/Files.h"
#include "platform/gltf/AssetLoader.h"
#include "platform/gltf/ImageDecoder.h"
#include "platform/gltf/internal/LoaderSteps.h"
#include "support/Ktx2Writer.h"
#include "support/MemoryUse.h"
#include "support/TestSupport.h"

namespace orvalis::gltf {
namespace {

struct FormatCase {
    const char* name;
    const char* mime;
    std::vector<std::uint8_t> (*encode)(const RasterImage&);
    int tolerance;  // largest per-channel difference allowed
    bool keepsAlpha;
};

std::vector<std::uint8_t> encodePng(const RasterImage& image) { return test::pngBytes(image); }
std::vector<std::uint8_t> encodeJpeg(const RasterImage& image) { return test::jpegBytes(image, 100); }
std::vector<std::uint8_t> encodeWebp(const RasterImage& image) { return test::webpLosslessBytes(image); }

const FormatCase kFormats[] = {
    {"PNG", "image/png", encodePng, 0, true},
    {"JPEG", "image/jpeg", encodeJpeg, 8, false},
    {"WebP lossless", "image/webp", encodeWebp, 0, true},
};

TEST(ImageDecoding, EachFormatGivesItsSizeAndPixels) {
    const RasterImage original = test::patternImage(5, 3);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        const auto bytes = c.encode(original);
        const auto size = imageDimensions(bytes, c.mime);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, 5u);
        EXPECT_EQ(size->height, 3u);
        auto image = decodeImage(bytes, c.mime);
        ASSERT_TRUE(image.has_value()) << image.error().message;
        ASSERT_EQ(image->width, 5u);
        ASSERT_EQ(image->height, 3u);
        for (std::uint32_t y = 0; y < 3; ++y) {
            for (std::uint32_t x = 0; x < 5; ++x) {
                const std::uint8_t* want = original.pixel(x, y);
                const std::uint8_t* got = image->pixel(x, y);
                for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], c.tolerance) << x << "," << y << " " << ch;
                EXPECT_EQ(got[3], c.keepsAlpha ? want[3] : 255);
            }
        }
    }
}

TEST(ImageDecoding, TheBytesSignatureWinsOverTheMimeType) {
    const auto png = test::pngBytes(test::patternImage(2, 2));
    EXPECT_EQ(imageFormat(png, "image/jpeg"), ImageFormat::Png);
    auto image = decodeImage(png, "image/jpeg");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 2u);
    // Without a signature the MIME type decides, and an unknown type fails.
    const std::vector<std::uint8_t> junk(64, 0x42);
    EXPECT_EQ(imageFormat(junk, "image/webp"), ImageFormat::Webp);
    EXPECT_EQ(imageFormat(junk, ""), ImageFormat::Unknown);
    auto unknown = decodeImage(junk, "image/gif");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().domain, kImageErrorDomain);
    EXPECT_NE(unknown.error().message.find("image/gif"), std::string::npos);
}

TEST(ImageDecoding, DamagedDataFailsWithoutCrashing) {
    const RasterImage original = test::patternImage(16, 16);
    struct Damaged {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* mime;
    };
    std::vector<Damaged> cases;
    for (const FormatCase& c : kFormats) {
        auto bytes = c.encode(original);
        cases.push_back({c.name, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 3), c.mime});
        auto header = bytes;
        header.resize(std::min<std::size_t>(header.size(), 16));
        cases.push_back({c.name, header, c.mime});
    }
    // A KTX2 identifier followed by nothing.
    const std::uint8_t ktx2[] = {0xab, 'K', 'T', 'X', ' ', '2', '0', 0xbb, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0};
    cases.push_back({"KTX2", std::vector<std::uint8_t>(std::begin(ktx2), std::end(ktx2)), "image/ktx2"});
    cases.push_back({"empty", {}, "image/png"});
    for (const Damaged& d : cases) {
        SCOPED_TRACE(std::string(d.name) + " of " + std::to_string(d.bytes.size()) + " bytes");
        EXPECT_FALSE(decodeImage(d.bytes, d.mime).has_value());
    }
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(ImageDecoding, AbsurdSizesAreRefused) {
    // PNGs whose headers claim 100000 x 100000 pixels, and a side beyond the limit with
    // fewer pixels than the limit (their checksums fixed up): refused from the header.
    for (const auto& [width, height] : {std::pair{100000u, 100000u}, std::pair{40000u, 1000u}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        auto png = test::pngBytes(test::patternImage(4, 4));
        putBigEndian(png, 16, width);
        putBigEndian(png, 20, height);
        putBigEndian(png, 29, crc32(png.data() + 12, 17));
        auto big = decodeImage(png, "image/png");
        ASSERT_FALSE(big.has_value());
        EXPECT_NE(big.error().message.find("too large"), std::string::npos) << big.error().message;
    }

    // A JPEG whose frame header claims 60000 x 60000.
    auto jpeg = test::jpegBytes(test::patternImage(4, 4));
    bool patched = false;
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
            jpeg[i + 5] = 0xea, jpeg[i + 6] = 0x60;  // height 60000
            jpeg[i + 7] = 0xea, jpeg[i + 8] = 0x60;  // width 60000
            patched = true;
            break;
        }
    }
    ASSERT_TRUE(patched);
    auto bigJpeg = decodeImage(jpeg, "image/jpeg");
    ASSERT_FALSE(bigJpeg.has_value());
    EXPECT_NE(bigJpeg.error().message.find("too large"), std::string::npos) << bigJpeg.error().message;
}

// Each decoding charges what it makes before it makes it: the picture, and what the decoder
// makes beside it (the levels of a KTX2 file, a shrunk PNG's smaller copy, a progressive
// JPEG's coefficients, a lossless WebP's pixels, a lossy one's alpha plane). With a budget
// that holds the picture alone, each fails with the budget's error before the decoder takes
// the memory that would pass it.
TEST(ImageDecoding, EachDecodingIsChargedBeforeItTakesTheMemory) {
    const RasterImage smooth = test::patternImage(1024, 1024);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* mime;
        std::uint32_t maximumSide;
        std::uint32_t pictureSide;  // of the picture the decoder makes (a PNG's before it is shrunk)
    };
    const Case cases[] = {
        // Level 1 of 2048 x 2048, once every level is inflated (5.3 MiB).
        {"KTX2 levels", orvalis::test::solidColorKtx2(2048, {10, 20, 30, 255}), "image/ktx2", 1024, 1024},
        // A copy a quarter of the size: large enough a picture for that quarter to show.
        {"PNG shrunk", test::pngBytes(test::patternImage(2048, 2048)), "image/png", 512, 2048},
        {"progressive JPEG", test::jpegBytes(smooth, 90, true), "image/jpeg", 0, 1024},
        // Noise, so that no palette packs its pixels.
        {"lossless WebP", test::webpLosslessBytes(test::noiseImage(1024, 1024, true)), "image/webp", 0, 1024},
        {"lossy WebP with alpha", test::webpLossyBytes(smooth), "image/webp", 0, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture fits, with a little room, and the decoding fails all the same.
        constexpr std::uint64_t kRoom = 1u << 20;
        DecodeLimits limits;
        limits.budget = std::make_shared<DecodeBudget>(std::uint64_t{c.pictureSide} * c.pictureSide * 4 + kRoom);
        limits.maximumImageSide = c.maximumSide;
        const auto memory = orvalis::test::MemoryUse::start();

        const auto image = decodeImage(c.bytes, c.mime, limits);

        if (memory) {
            EXPECT_LE(memory->peakGrowth(), limits.budget->limit());
        }
        if (image) {
            ADD_FAILURE() << "decoded within " << limits.budget->limit() << " bytes";
            continue;
        }
        EXPECT_EQ(image.error().domain, kGltfErrorDomain);
        EXPECT_EQ(image.error().code, kBudgetExceeded) << image.error().message;
        EXPECT_EQ(limits.budget->used(), 0u) << "a failed decoding keeps its charge";

        // Within a budget that holds it all, the decoding keeps the charge of its picture
        // alone.
        limits.budget = std::make_shared<DecodeBudget>(std::uint64_t{1} << 30);
        const auto decoded = decodeImage(c.bytes, c.mime, limits);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(limits.budget->used(), decoded->pixels.size());
    }
}

std::array<double, 3> meanColor(const RasterImage& image) {
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c) sum[c] += image.pixels[i + c];
    const double n = static_cast<double>(image.width) * image.height;
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

RasterImage decodeFile(const std::string& relative, const char* mime) {
    auto bytes = readFile((orvalis::test::modelsDir() / relative).string());
    EXPECT_TRUE(bytes.has_value()) << relative;
    if (!bytes) return {};
    auto image = decodeImage(*bytes, mime);
    EXPECT_TRUE(image.has_value()) << relative << ": " << (image ? "" : image.error().message);
    return image ? std::move(*image) : RasterImage{};
}

TEST(ImageDecoding, CorpusEncodingsMatchTheirPngOriginals) {
    struct Pair {
        const char* encoded;
        const char* mime;
        const char* original;
        double meanTolerance;  // lossy encodings: the mean colour of the whole picture
    };
    const Pair pairs[] = {
        {"Duck-ktx2-etc1s/DuckCM.ktx2", "image/ktx2", "Duck/DuckCM.png", 3.0},
        {"CesiumMilkTruck-webp/CesiumMilkTruck.webp", "image/webp", "CesiumMilkTruck/CesiumMilkTruck.png", 3.0},
        {"TextureTransformTest-ktx2-uastc/UV.ktx2", "image/ktx2", "TextureTransformTest/UV.png", 3.0},
        {"MaterialsSphere-ktx2-uastc/texture_BaseColor.ktx2", "image/ktx2", "MaterialsSphere/texture_BaseColor.png", 3.0},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.encoded);
        const RasterImage encoded = decodeFile(p.encoded, p.mime);
        if (auto bytes = readFile((orvalis::test::modelsDir() / p.encoded).string())) {
            const auto size = imageDimensions(*bytes, p.mime);
            ASSERT_TRUE(size.has_value());
            EXPECT_EQ(size->width, encoded.width);
            EXPECT_EQ(size->height, encoded.height);
        }
        const RasterImage original = decodeFile(p.original, "image/png");
        ASSERT_FALSE(encoded.empty());
        EXPECT_EQ(encoded.width, original.width);
        EXPECT_EQ(encoded.height, original.height);
        if (encoded.width != original.width || encoded.height != original.height) continue;
        const auto a = meanColor(encoded), b = meanColor(original);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], p.meanTolerance) << c;
        // And one pixel in the middle, within the codecs' block error.
        const std::uint8_t* pa = encoded.pixel(encoded.width / 2, encoded.height / 2);
        const std::uint8_t* pb = original.pixel(original.width / 2, original.height / 2);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(pa[c], pb[c], 24) << c;
    }
    const RasterImage jpeg = decodeFile("CesiumMan/CesiumMan.jpg", "image/jpeg");
    EXPECT_EQ(jpeg.width, 1024u);
    EXPECT_EQ(jpeg.height, 1024u);
}

}  // namespace
// A load cancelled while it reads its files (a model of many images, say) reads no further
// file: the steps that read files stop before the next one, with the cancellation error.
TEST(LoaderResourceFiles, ACancelledLoadReadsNoFurtherFile) {
    orvalis::test::TempDir folder;
    folder.write("data.bin", std::string(12, '\0'));
    folder.write("picture.png", "not read");
    const std::string text = R"({"asset":{"version":"2.0"},"buffers":[{"uri":"data.bin","byteLength":12}],
                                 "images":[{"uri":"picture.png"}]})";
    DecodeLimits limits;
    limits.cancellation.cancel();
    auto asset = detail::parseDocument(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), false, limits);
    ASSERT_TRUE(asset) << asset.error().message;
    const std::optional<Url> base = Url::fileURL(folder.path().string() + "/");
    const Status buffers = detail::loadBuffers(*asset, base);
    ASSERT_FALSE(buffers);
    EXPECT_TRUE(isCancellation(buffers.error()));
    EXPECT_FALSE(asset->buffers[0].data);
    const Status images = detail::loadImages(*asset, base);
    ASSERT_FALSE(images);
    EXPECT_TRUE(isCancellation(images.error()));
    EXPECT_FALSE(asset->images[0].data);
}

// A percent-encoded data: URI is decoded into a text, then copied into the buffer: both
// are charged while they exist, so that a budget that holds the bytes once refuses it.
TEST(LoaderResourceFiles, APercentEncodedDataUriIsChargedWhileItIsDecoded) {
    constexpr std::size_t kLength = 8u << 20;
    const std::string text = R"({"asset":{"version":"2.0"},"buffers":[{"uri":"data:,)" + std::string(kLength, 'a') +
                             R"(","byteLength":)" + std::to_string(kLength) + "}]}";
    auto asset = detail::parseDocument(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), false);
    ASSERT_TRUE(asset) << asset.error().message;
    asset->limits.budget = std::make_shared<DecodeBudget>(kLength * 3 / 2);
    const auto memory = orvalis::test::MemoryUse::start();

    const Status buffers = detail::loadBuffers(*asset, std::nullopt);

    ASSERT_FALSE(buffers);
    EXPECT_EQ(buffers.error().code, kBudgetExceeded) << buffers.error().message;
    if (memory) {
        EXPECT_LE(memory->peakGrowth(), asset->limits.budget->limit());
    }
}

}  // namespace orvalis::gltf
