/*
 * Loads a KTX2 file whose payload is Basis Universal, either ETC1S with BasisLZ or UASTC
 * optionally with Zstandard, and decodes its levels to RGBA8 on demand. createFromMemory()
 * validates the header, the data format descriptor and the level index. It then calls the optional
 * beforeStorage hook with the final layout before allocating, and copies or inflates every level
 * into one owned buffer, level 0 first, with levels_ recording each level's offset and size. For
 * ETC1S it also builds a BasisLzDecoder from the global data. decodeLevel() routes to that decoder
 * or to UastcDecoder. transcodeBasis() replaces the payload with RGBA8 in place, levelImage()
 * copies RGBA8 levels or decodes the others, and decodeKtx2ToImages() chains loading and decoding.
 */
#include "platform/gltf/ktx2/Ktx2Texture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include <zstd.h>

#include "platform/gltf/ktx2/internal/BasisLzDecoder.h"
#include "platform/gltf/ktx2/internal/UastcDecoder.h"

namespace orvalis {

namespace {

// Compared byte for byte with the start of the file.
constexpr std::array<std::uint8_t, 12> kIdentifier = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32,
                                                      0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kHeaderSize = 80;
// Each level index entry holds three 64-bit values: byte offset, byte length and uncompressed
// length.
constexpr std::size_t kLevelEntrySize = 24;

constexpr std::uint32_t kSupercompressionNone = 0;
constexpr std::uint32_t kSupercompressionBasisLz = 1;
constexpr std::uint32_t kSupercompressionZstd = 2;

// Data format descriptor values (Khronos Data Format specification).
constexpr std::uint32_t kColorModelEtc1s = 163;
constexpr std::uint32_t kColorModelUastc = 166;
constexpr std::uint32_t kTransferSrgb = 2;
constexpr std::uint32_t kFlagPremultiplied = 1;
// Channel ids compared against the low 4 bits of each sample's channel byte in parseDescriptor.
constexpr std::uint32_t kEtc1sChannelRgb = 0, kEtc1sChannelRrr = 3, kEtc1sChannelGgg = 4, kEtc1sChannelAaa = 15;
constexpr std::uint32_t kUastcChannelRgba = 3, kUastcChannelRrrg = 5, kUastcChannelMax = 6;
// The basic block starts after the descriptor's 4-byte total size; each sample after its header is
// 16 bytes.
constexpr std::size_t kBasicDescriptorHeaderSize = 24;
constexpr std::size_t kSampleSize = 16;

// No bounds check; every caller has already confirmed that the bytes exist.
std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint8_t* p = bytes.data() + offset;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint64_t readU64(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint64_t{readU32(bytes, offset)} | (std::uint64_t{readU32(bytes, offset + 4)} << 32);
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Subtracting instead of adding avoids wrap-around: offset 10 with a length near 2^64 in a
    // 100-byte buffer fails because the length exceeds 90.
    return offset <= size && length <= size - offset;
}

// Halves per level with a floor of 1: base 5 gives 2, 1, 1 at levels 1, 2, 3.
std::uint32_t mipSize(std::uint32_t base, std::uint32_t level) { return std::max<std::uint32_t>(1, base >> level); }

// Whole 4x4 blocks: a 10x6 level has 3 x 2 = 6 blocks.
std::size_t uastcSize(std::uint32_t width, std::uint32_t height) {
    return std::size_t{(width + 3) / 4} * ((height + 3) / 4) * ktx2detail::UastcDecoder::kBlockSize;
}

struct Descriptor {
    std::uint32_t colorModel = 0;
    bool srgb = false;
    bool premultiplied = false;
    bool hasAlpha = false;
    std::uint32_t sampleCount = 0;
};

Result<Descriptor> parseDescriptor(std::span<const std::uint8_t> dfd) {
    const auto bad = [](std::string message) { return fail(ktx2Error(Ktx2ErrorCode::badDescriptor, std::move(message))); };
    if (dfd.size() < 4 + kBasicDescriptorHeaderSize)
        return bad("the data format descriptor is " + std::to_string(dfd.size()) + " bytes, too short for a basic block");
    if (readU32(dfd, 0) != dfd.size())
        return bad("the data format descriptor's total size " + std::to_string(readU32(dfd, 0)) +
                   " differs from its index entry " + std::to_string(dfd.size()));
    const std::uint32_t word0 = readU32(dfd, 4);
    const std::uint32_t word1 = readU32(dfd, 8);
    // The vendor field and the descriptor type field must both be zero, which only a Khronos basic
    // block has.
    if ((word0 & 0x1FFFF) != 0 || (word0 >> 17) != 0) return bad("the first descriptor block is not a Khronos basic block");
    const std::uint32_t blockSize = word1 >> 16;
    // The block must hold its header, fit after the total-size word and contain whole samples: 40
    // bytes gives one sample, 56 gives two.
    if (blockSize < kBasicDescriptorHeaderSize || blockSize > dfd.size() - 4 ||
        (blockSize - kBasicDescriptorHeaderSize) % kSampleSize != 0)
        return bad("the basic descriptor block size " + std::to_string(blockSize) + " is invalid");

    Descriptor descriptor;
    descriptor.colorModel = dfd[12];
    descriptor.srgb = dfd[14] == kTransferSrgb;
    descriptor.premultiplied = (dfd[15] & kFlagPremultiplied) != 0;
    descriptor.sampleCount = static_cast<std::uint32_t>((blockSize - kBasicDescriptorHeaderSize) / kSampleSize);
    // The channel id is the low 4 bits of byte 3 of the sample.
    const auto channel = [&](std::uint32_t sample) { return dfd[4 + kBasicDescriptorHeaderSize + sample * kSampleSize + 3] & 0x0F; };

    if (descriptor.colorModel == kColorModelEtc1s) {
        if (descriptor.sampleCount < 1 || descriptor.sampleCount > 2)
            return bad("an ETC1S descriptor has " + std::to_string(descriptor.sampleCount) + " samples (1 or 2 expected)");
        const std::uint32_t first = channel(0);
        if (first != kEtc1sChannelRgb && first != kEtc1sChannelRrr)
            return bad("an ETC1S descriptor's first slice has channel " + std::to_string(first));
        if (descriptor.sampleCount == 2) {
            const std::uint32_t second = channel(1);
            if (second != kEtc1sChannelAaa && second != kEtc1sChannelGgg)
                return bad("an ETC1S descriptor's second slice has channel " + std::to_string(second));
            // A GGG second slice is accepted but does not count as alpha.
            descriptor.hasAlpha = second == kEtc1sChannelAaa;
        }
    } else if (descriptor.colorModel == kColorModelUastc) {
        if (descriptor.sampleCount != 1)
            return bad("a UASTC descriptor has " + std::to_string(descriptor.sampleCount) + " samples (1 expected)");
        // These bytes store each texel block dimension minus one, so 3 means 4.
        if (dfd[16] != 3 || dfd[17] != 3) return bad("a UASTC descriptor's texel block is not 4x4");
        const std::uint32_t id = channel(0);
        if (id > kUastcChannelMax) return bad("a UASTC descriptor has channel " + std::to_string(id));
        // Only the RGBA and RRRG UASTC channel ids carry alpha.
        descriptor.hasAlpha = id == kUastcChannelRgba || id == kUastcChannelRrrg;
    } else {
        return fail(ktx2Error(Ktx2ErrorCode::unsupported, "colour model " + std::to_string(descriptor.colorModel) +
                                                              " is not a Basis Universal payload"));
    }
    return descriptor;
}

}  // namespace

Ktx2Texture::Ktx2Texture() = default;
Ktx2Texture::Ktx2Texture(Ktx2Texture&&) noexcept = default;
Ktx2Texture& Ktx2Texture::operator=(Ktx2Texture&&) noexcept = default;
Ktx2Texture::~Ktx2Texture() = default;

Result<Ktx2Texture> Ktx2Texture::createFromMemory(std::span<const std::uint8_t> bytes,
                                                  const std::function<Status(const Layout&)>& beforeStorage) {
    if (bytes.size() < kHeaderSize)
        return fail(ktx2Error(Ktx2ErrorCode::truncated, "the file is " + std::to_string(bytes.size()) +
                                                            " bytes, shorter than the 80-byte header"));
    if (!std::equal(kIdentifier.begin(), kIdentifier.end(), bytes.begin()))
        return fail(ktx2Error(Ktx2ErrorCode::badHeader, "the file does not start with the KTX 2.0 identifier"));

    const std::uint32_t vkFormat = readU32(bytes, 12);
    const std::uint32_t width = readU32(bytes, 20);
    const std::uint32_t height = readU32(bytes, 24);
    const std::uint32_t depth = readU32(bytes, 28);
    const std::uint32_t layers = readU32(bytes, 32);
    const std::uint32_t faces = readU32(bytes, 36);
    const std::uint32_t declaredLevels = readU32(bytes, 40);
    const std::uint32_t scheme = readU32(bytes, 44);
    const std::uint32_t dfdOffset = readU32(bytes, 48);
    const std::uint32_t dfdLength = readU32(bytes, 52);
    const std::uint64_t sgdOffset = readU64(bytes, 64);
    const std::uint64_t sgdLength = readU64(bytes, 72);

    const auto unsupported = [](std::string message) { return fail(ktx2Error(Ktx2ErrorCode::unsupported, std::move(message))); };
    const auto badHeader = [](std::string message) { return fail(ktx2Error(Ktx2ErrorCode::badHeader, std::move(message))); };
    // Only vkFormat undefined (kVkFormatUndefined) is accepted, since a Basis Universal payload
    // has no Vulkan format.
    if (vkFormat != kVkFormatUndefined)
        return unsupported("vkFormat " + std::to_string(vkFormat) + " is not a Basis Universal payload");
    if (width == 0 || height == 0) return unsupported("only 2D textures are supported (width or height is 0)");
    if (width > kMaxDimension || height > kMaxDimension)
        return unsupported("the texture is " + std::to_string(width) + "x" + std::to_string(height) +
                           ", larger than " + std::to_string(kMaxDimension) + " on a side");
    if (depth != 0) return unsupported("3D textures are not supported");
    if (layers > 1) return unsupported("texture arrays are not supported");
    if (faces != 1) return faces == 6 ? unsupported("cube maps are not supported") : badHeader("faceCount " + std::to_string(faces) + " is invalid");
    // A full mip chain has bit_width(max side) levels: 1000x1 allows 10, 1x1 allows 1.
    const std::uint32_t maxLevels = static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
    if (declaredLevels > maxLevels)
        return badHeader("levelCount " + std::to_string(declaredLevels) + " exceeds the " + std::to_string(maxLevels) +
                         " levels of a " + std::to_string(width) + "x" + std::to_string(height) + " texture");
    // A declared level count of 0 is treated as a single level.
    const std::uint32_t levelCount = std::max<std::uint32_t>(declaredLevels, 1);
    if (scheme != kSupercompressionNone && scheme != kSupercompressionBasisLz && scheme != kSupercompressionZstd)
        return unsupported("supercompression scheme " + std::to_string(scheme) + " is not supported");

    const std::size_t indexEnd = kHeaderSize + std::size_t{levelCount} * kLevelEntrySize;
    if (bytes.size() < indexEnd)
        return fail(ktx2Error(Ktx2ErrorCode::truncated, "the level index of " + std::to_string(levelCount) +
                                                            " levels runs past the end of the file"));
    if (!fits(dfdOffset, dfdLength, bytes.size()))
        return fail(ktx2Error(Ktx2ErrorCode::badDescriptor, "the data format descriptor lies outside the file"));
    auto descriptor = parseDescriptor(bytes.subspan(dfdOffset, dfdLength));
    if (!descriptor) return fail(descriptor.error());

    Ktx2Texture texture;
    texture.width_ = width;
    texture.height_ = height;
    texture.srgb_ = descriptor->srgb;
    texture.hasAlpha_ = descriptor->hasAlpha;
    texture.premultiplied_ = descriptor->premultiplied;
    // Any two-sample ETC1S file has a second slice, and it is decoded into alpha whether its
    // channel is AAA or GGG.
    texture.secondSlice_ = descriptor->colorModel == kColorModelEtc1s && descriptor->sampleCount == 2;
    if (descriptor->colorModel == kColorModelEtc1s) {
        if (scheme != kSupercompressionBasisLz)
            return fail(ktx2Error(Ktx2ErrorCode::badDescriptor, "ETC1S data must be BasisLZ-supercompressed"));
        texture.payload_ = Ktx2Payload::etc1s;
    } else {
        if (scheme == kSupercompressionBasisLz)
            return fail(ktx2Error(Ktx2ErrorCode::badDescriptor, "UASTC data cannot be BasisLZ-supercompressed"));
        texture.payload_ = Ktx2Payload::uastc;
    }

    // Level data, stored level 0 first whatever the order in the file.
    std::vector<std::span<const std::uint8_t>> levelBytes;
    std::vector<std::uint64_t> uncompressedSizes;
    std::size_t total = 0;
    for (std::uint32_t level = 0; level < levelCount; ++level) {
        const std::size_t entry = kHeaderSize + std::size_t{level} * kLevelEntrySize;
        const std::uint64_t offset = readU64(bytes, entry);
        const std::uint64_t length = readU64(bytes, entry + 8);
        const std::uint64_t uncompressed = readU64(bytes, entry + 16);
        if (!fits(offset, length, bytes.size()) || length == 0)
            return fail(ktx2Error(Ktx2ErrorCode::badLevelIndex, "level " + std::to_string(level) + " (" +
                                                                    std::to_string(length) + " bytes at " + std::to_string(offset) +
                                                                    ") lies outside the file"));
        levelBytes.push_back(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
        uncompressedSizes.push_back(uncompressed);
        // UASTC levels must be exactly the block count times the block size, checked against the
        // uncompressed size under Zstd and against the stored length otherwise. ETC1S level sizes
        // are not checked here.
        if (texture.payload_ == Ktx2Payload::uastc) {
            const std::size_t expected = uastcSize(mipSize(width, level), mipSize(height, level));
            const std::uint64_t stored = scheme == kSupercompressionZstd ? uncompressed : length;
            if (stored != expected)
                return fail(ktx2Error(Ktx2ErrorCode::badLevelIndex, "level " + std::to_string(level) + " holds " +
                                                                        std::to_string(stored) + " bytes of UASTC blocks, " +
                                                                        std::to_string(expected) + " expected"));
            total += expected;
        } else {
            total += static_cast<std::size_t>(length);
        }
    }

    // The hook sees the total size before any allocation, and its failure aborts the load.
    if (beforeStorage) {
        if (auto allowed = beforeStorage(Layout{width, height, levelCount, total}); !allowed)
            return fail(allowed.error());
    }
    texture.data_.resize(total);
    std::size_t offset = 0;
    for (std::uint32_t level = 0; level < levelCount; ++level) {
        const std::size_t size = texture.payload_ == Ktx2Payload::uastc
                                     ? uastcSize(mipSize(width, level), mipSize(height, level))
                                     : levelBytes[level].size();
        std::uint8_t* target = texture.data_.data() + offset;
        if (scheme == kSupercompressionZstd) {
            // The output is capped at the expected size, and anything other than an exact fill is
            // rejected.
            const std::size_t result = ZSTD_decompress(target, size, levelBytes[level].data(), levelBytes[level].size());
            if (ZSTD_isError(result))
                return fail(ktx2Error(Ktx2ErrorCode::badSupercompression, "level " + std::to_string(level) +
                                                                              " does not inflate: " + ZSTD_getErrorName(result)));
            if (result != size)
                return fail(ktx2Error(Ktx2ErrorCode::badSupercompression,
                                      "level " + std::to_string(level) + " inflates to " + std::to_string(result) +
                                          " bytes, " + std::to_string(size) + " expected"));
        } else {
            // Without Zstd, size equals the stored length for both payloads, since UASTC lengths
            // were matched above.
            std::memcpy(target, levelBytes[level].data(), size);
        }
        texture.levels_.push_back({offset, size});
        offset += size;
    }

    if (texture.payload_ == Ktx2Payload::etc1s) {
        if (sgdLength == 0 || !fits(sgdOffset, sgdLength, bytes.size()))
            return fail(ktx2Error(Ktx2ErrorCode::badLevelIndex, "the BasisLZ global data lies outside the file"));
        // One image descriptor per level, so BasisLZ image i is level i.
        auto basis = ktx2detail::BasisLzDecoder::create(
            bytes.subspan(static_cast<std::size_t>(sgdOffset), static_cast<std::size_t>(sgdLength)), levelCount);
        if (!basis) return fail(basis.error());
        texture.basis_ = std::make_unique<ktx2detail::BasisLzDecoder>(std::move(*basis));
    }
    return texture;
}

std::uint32_t Ktx2Texture::levelWidth(std::uint32_t level) const { return mipSize(width_, level); }
std::uint32_t Ktx2Texture::levelHeight(std::uint32_t level) const { return mipSize(height_, level); }

std::uint32_t Ktx2Texture::vkFormat() const {
    if (payload_ != Ktx2Payload::rgba8) return kVkFormatUndefined;
    return srgb_ ? kVkFormatR8G8B8A8Srgb : kVkFormatR8G8B8A8Unorm;
}

// Out-of-range levels report 0 rather than failing.
std::size_t Ktx2Texture::imageOffset(std::uint32_t level) const { return level < levels_.size() ? levels_[level].offset : 0; }
std::size_t Ktx2Texture::imageSize(std::uint32_t level) const { return level < levels_.size() ? levels_[level].size : 0; }

std::size_t Ktx2Texture::rowPitch(std::uint32_t level) const {
    if (level >= levels_.size()) return 0;
    switch (payload_) {
    case Ktx2Payload::rgba8: return std::size_t{levelWidth(level)} * 4;
    case Ktx2Payload::uastc: return std::size_t{(levelWidth(level) + 3) / 4} * ktx2detail::UastcDecoder::kBlockSize;
    // ETC1S data has no fixed row layout.
    case Ktx2Payload::etc1s: return 0;
    }
    return 0;
}

Status Ktx2Texture::decodeLevel(std::uint32_t level, std::uint8_t* rgba) const {
    // level must be in range and rgba must hold the level's width * height * 4 bytes. This is not
    // used for an RGBA8 payload, where basis_ is empty.
    const auto source = std::span<const std::uint8_t>(data_).subspan(levels_[level].offset, levels_[level].size);
    if (payload_ == Ktx2Payload::uastc) {
        ktx2detail::UastcDecoder::decodeImage(source, srgb_, rgba, levelWidth(level), levelHeight(level));
        return {};
    }
    if (auto status = basis_->decodeImage(level, source, secondSlice_, rgba, levelWidth(level), levelHeight(level));
        !status) {
        // Keeps the domain and code, and appends the level to the message.
        return fail(Error{status.error().domain, status.error().code,
                          status.error().message + " (level " + std::to_string(level) + ")"});
    }
    return {};
}

Status Ktx2Texture::transcodeBasis(Ktx2TranscodeFormat format) {
    if (format != Ktx2TranscodeFormat::rgba8)
        return fail(ktx2Error(Ktx2ErrorCode::unsupported, "the only transcode target is RGBA8"));
    if (!needsTranscoding()) return fail(ktx2Error(Ktx2ErrorCode::wrongState, "the texture holds no Basis Universal payload"));

    // The new layout is built and every level decoded into a separate buffer; members are replaced
    // only after all levels succeed, so a failure leaves the texture unchanged.
    std::vector<Level> levels;
    std::size_t total = 0;
    for (std::uint32_t level = 0; level < levelCount(); ++level) {
        const std::size_t size = std::size_t{levelWidth(level)} * levelHeight(level) * 4;
        levels.push_back({total, size});
        total += size;
    }
    std::vector<std::uint8_t> pixels(total);
    for (std::uint32_t level = 0; level < levelCount(); ++level)
        if (auto status = decodeLevel(level, pixels.data() + levels[level].offset); !status) return status;
    data_ = std::move(pixels);
    levels_ = std::move(levels);
    payload_ = Ktx2Payload::rgba8;
    // The BasisLZ tables are no longer needed once the payload is RGBA8.
    basis_.reset();
    return {};
}

Result<RasterImage> Ktx2Texture::levelImage(std::uint32_t level) const {
    if (level >= levelCount())
        return fail(ktx2Error(Ktx2ErrorCode::wrongState, "level " + std::to_string(level) + " does not exist"));
    RasterImage image(levelWidth(level), levelHeight(level));
    // RGBA8 levels are copied directly; any other payload is decoded into the image.
    if (payload_ == Ktx2Payload::rgba8) {
        std::memcpy(image.pixels.data(), data_.data() + levels_[level].offset, image.pixels.size());
    } else if (auto status = decodeLevel(level, image.pixels.data()); !status) {
        return fail(status.error());
    }
    return image;
}

Result<std::vector<RasterImage>> Ktx2Texture::levelImages() const {
    std::vector<RasterImage> images;
    images.reserve(levels_.size());
    // Stops at the first level that fails to decode.
    for (std::uint32_t level = 0; level < levelCount(); ++level) {
        auto image = levelImage(level);
        if (!image) return fail(image.error());
        images.push_back(std::move(*image));
    }
    return images;
}

// Loads a texture and decodes every level, carrying over its sRGB, alpha and premultiplication
// flags.
Result<Ktx2Images> decodeKtx2ToImages(std::span<const std::uint8_t> bytes) {
    auto texture = Ktx2Texture::createFromMemory(bytes);
    if (!texture) return fail(texture.error());
    auto levels = texture->levelImages();
    if (!levels) return fail(levels.error());
    Ktx2Images images;
    images.levels = std::move(*levels);
    images.srgb = texture->isSrgb();
    images.hasAlpha = texture->hasAlpha();
    images.premultiplied = texture->isPremultiplied();
    return images;
}

}  // namespace orvalis
