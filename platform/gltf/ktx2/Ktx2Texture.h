#pragma once
// A KTX 2.0 texture read from memory, with the operations the glTF pipeline needs for
// "image/ktx2" images (KHR_texture_basisu):
//
//   auto texture = Ktx2Texture::createFromMemory(bytes);       // parse and check
//   if (texture->needsTranscoding())                           // Basis Universal payload
//       texture->transcodeBasis(Ktx2TranscodeFormat::rgba8);   // ETC1S or UASTC -> RGBA8
//   auto levels = texture->levelImages();                      // one RasterImage per level
//
// or, in one call, decodeKtx2ToImages(bytes) (which decodes straight into the images). Supported: 2D textures (no arrays, cube maps
// or depth) whose payload is BasisLZ/ETC1S or UASTC, the latter optionally Zstandard
// supercompressed. Every length in the file is checked; malformed data fails with an
// Error of domain "KTX2" (codes in Ktx2Error.h), never with a crash.
//
// A value type: move it between threads freely; one thread at a time may use an object.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/RasterImage.h"
#include "platform/gltf/ktx2/Ktx2Error.h"
#include "platform/gltf/ktx2/Ktx2Images.h"

namespace orvalis {

namespace ktx2detail {
class BasisLzDecoder;
}

// What a texture's image data holds.
enum class Ktx2Payload {
    etc1s,  // BasisLZ-supercompressed ETC1S slices (needs transcoding)
    uastc,  // UASTC 4x4 blocks, 16 bytes each (needs transcoding; Zstandard already inflated)
    rgba8,  // 8-bit RGBA pixels, rows top to bottom (after transcoding)
};

enum class Ktx2TranscodeFormat {
    rgba8,  // the only target: 8-bit RGBA, straight alpha
};

class Ktx2Texture {
public:
    // Largest accepted width or height: a hostile header must not make us allocate gigabytes.
    static constexpr std::uint32_t kMaxDimension = 8192;
    // Vulkan format numbers reported after transcoding.
    static constexpr std::uint32_t kVkFormatUndefined = 0;
    static constexpr std::uint32_t kVkFormatR8G8B8A8Unorm = 37;
    static constexpr std::uint32_t kVkFormatR8G8B8A8Srgb = 43;

    // What a texture will hold, as its checked header and level index say.
    struct Layout {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t levelCount = 0;
        std::uint64_t storageBytes = 0;  // of its level data: every level, inflated
    };

    // Parses and checks a whole .ktx2 file held in `bytes` (copied; the span need not
    // outlive the call) and inflates Zstandard-supercompressed levels. `beforeStorage`, when
    // given, is called once the header and the level index are checked, before the level
    // data is allocated; the call fails with its error.
    [[nodiscard]] static Result<Ktx2Texture> createFromMemory(
        std::span<const std::uint8_t> bytes, const std::function<Status(const Layout&)>& beforeStorage = {});

    Ktx2Texture(Ktx2Texture&&) noexcept;
    Ktx2Texture& operator=(Ktx2Texture&&) noexcept;
    ~Ktx2Texture();

    std::uint32_t baseWidth() const { return width_; }
    std::uint32_t baseHeight() const { return height_; }
    std::uint32_t levelCount() const { return static_cast<std::uint32_t>(levels_.size()); }
    std::uint32_t levelWidth(std::uint32_t level) const;
    std::uint32_t levelHeight(std::uint32_t level) const;

    Ktx2Payload payload() const { return payload_; }
    // 0 (undefined) for a Basis payload, then R8G8B8A8 UNORM or SRGB once transcoded.
    std::uint32_t vkFormat() const;
    // The data format descriptor's transfer function is sRGB: the pixel values are
    // sRGB-encoded (they are reported as stored, not converted).
    bool isSrgb() const { return srgb_; }
    // The descriptor declares an alpha channel (ETC1S with a second slice, UASTC RGBA/LA).
    bool hasAlpha() const { return hasAlpha_; }
    bool isPremultiplied() const { return premultiplied_; }

    // True while the payload is ETC1S or UASTC.
    bool needsTranscoding() const { return payload_ != Ktx2Payload::rgba8; }

    // Decodes every level to `format`, replacing the image data. Fails (and leaves the
    // texture unchanged) on corrupt Basis data; fails with wrongState when there is
    // nothing to transcode.
    [[nodiscard]] Status transcodeBasis(Ktx2TranscodeFormat format = Ktx2TranscodeFormat::rgba8);

    // All levels' image data, level 0 first.
    std::span<const std::uint8_t> data() const { return data_; }
    // Where `level` starts in data() and how many bytes it has.
    std::size_t imageOffset(std::uint32_t level) const;
    std::size_t imageSize(std::uint32_t level) const;
    // Bytes from one row to the next: of pixels for rgba8, of 4x4 blocks for uastc, and 0 for
    // etc1s (variable-length slices have no rows).
    std::size_t rowPitch(std::uint32_t level) const;

    // One RasterImage per level, level 0 first: copies of the rgba8 payload, or a Basis
    // payload decoded straight into the images (the texture itself stays as it is). Fails
    // like transcodeBasis() on corrupt Basis data.
    [[nodiscard]] Result<std::vector<RasterImage>> levelImages() const;
    // The same for one level (e.g. level 0 alone, when the mip levels are not wanted).
    // `level` must be below levelCount().
    [[nodiscard]] Result<RasterImage> levelImage(std::uint32_t level) const;

private:
    Ktx2Texture();
    // Decodes the Basis payload of `level` into `rgba` (levelWidth * levelHeight * 4 bytes).
    [[nodiscard]] Status decodeLevel(std::uint32_t level, std::uint8_t* rgba) const;

    struct Level {
        std::size_t offset = 0;
        std::size_t size = 0;
    };

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    Ktx2Payload payload_ = Ktx2Payload::rgba8;
    bool srgb_ = false;
    bool hasAlpha_ = false;
    bool premultiplied_ = false;
    bool secondSlice_ = false;  // ETC1S with a second (alpha) slice per image
    std::vector<Level> levels_;
    std::vector<std::uint8_t> data_;
    std::unique_ptr<ktx2detail::BasisLzDecoder> basis_;
};

// Parses `bytes`, transcodes a Basis payload to RGBA8 and returns every level.
[[nodiscard]] Result<Ktx2Images> decodeKtx2ToImages(std::span<const std::uint8_t> bytes);

}  // namespace orvalis
