// Buffers and images: external files beside the document and "data:" URIs.

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/internal/LoaderSteps.h"

namespace orvalis::gltf::detail {
namespace {

struct Resource {
    std::shared_ptr<const BufferData> data;
    std::string mediaType;  // of a data: URI
};

// "data:[<media type>][;base64],<payload>". What the payload decodes to is charged to the
// load's budget before it is decoded (at most 3 bytes for 4 Base64 letters; one byte for
// each other letter, twice: a percent-encoded payload is decoded into a text, then copied),
// and what the decoding did not need is given back.
Result<Resource> decodeDataUri(std::string_view uri, const std::string& where, const DecodeLimits& limits) {
    const std::size_t comma = uri.find(',');
    if (comma == std::string_view::npos)
        return fail(loaderError(kInvalidResource, where + ": the data: URI has no \",\""));
    const std::string_view header = uri.substr(5, comma - 5);
    const std::string_view payload = uri.substr(comma + 1);
    Resource resource;
    resource.mediaType = std::string(header.substr(0, header.find(';')));
    const bool base64 = header.size() >= 7 && hasPrefixIgnoringAsciiCase(header.substr(header.size() - 7), ";base64");
    const std::uint64_t charged = base64 ? payload.size() / 4 * 3 + 3 : 2 * std::uint64_t{payload.size()};
    if (auto fits = charge(limits, charged, where); !fits) return fail(fits.error());
    std::vector<std::uint8_t> bytes;
    if (base64) {
        if (!base64DecodeInto(payload, bytes))
            return fail(loaderError(kInvalidResource, where + ": the data: URI holds malformed Base64"));
    } else {
        auto decoded = percentDecode(payload);
        if (!decoded) return fail(loaderError(kInvalidResource, where + ": the data: URI holds a malformed escape"));
        bytes.assign(decoded->begin(), decoded->end());
    }
    if (limits.budget && bytes.size() < charged) limits.budget->release(charged - bytes.size());
    resource.data = BufferData::fromVector(std::move(bytes));
    return resource;
}

Result<std::string> resolveRelative(std::string_view uri, const std::optional<Url>& baseFolder,
                                    const std::string& where) {
    auto refused = [&] {
        return fail(loaderError(kInvalidResource,
                                where + ": only relative paths and data: URIs are supported: " + std::string(uri)));
    };
    auto components = UrlComponents::parse(uri);
    if (!components || components->scheme || components->host || components->query || components->fragment)
        return refused();
    auto decoded = percentDecode(uri);
    if (!decoded || decoded->empty() || decoded->front() == '/') return refused();
    if (!baseFolder)
        return fail(loaderError(kInvalidResource, where + ": the file " + *decoded +
                                                      " cannot be read without the document's folder"));
    return baseFolder->appendingPathComponent(*decoded).standardized().path();
}

// Blocks of 32 MiB and more never come from reused heap memory (glibc maps them afresh),
// so they are asked for in huge pages where the system allows it: faulting in such a
// buffer 4 KiB at a time costs more than reading it. Smaller blocks keep malloc's reuse.
void* allocateLarge(std::size_t size) {
    constexpr std::size_t kHugePage = 2u << 20;
    if (size < (32u << 20)) return std::malloc(size);
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block) ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

// Reads at most `maxLength` bytes of a regular file inside `scope` into a block that is not
// zero-filled first: the read fills it. The bytes are charged to the load's budget before
// the block is allocated, so a file too large for the budget is never read.
Result<std::shared_ptr<const BufferData>> readFileUninitialized(const std::string& path, std::size_t maxLength,
                                                                const ReadScope& scope, const DecodeLimits& limits,
                                                                const std::string& where) {
    auto file = openRegularFile(path, scope);
    if (!file) return fail(file.error());
    if (file->size == 0) {
        // A file that reports no size (as under /proc) is read as it comes, never past
        // `maxLength`, and charged once read. Its storage grows as it fills and takes up to
        // twice the bytes read while it moves: that stays within what the budget has left,
        // or the read stops and fails.
        std::optional<Bytes> bytes;
        const std::uint64_t left = limits.budget ? limits.budget->left() : UINT64_MAX;
        if (maxLength <= left / 2) {
            auto read = readFilePrefix(*file, maxLength, path);
            if (!read) return fail(read.error());
            bytes = std::move(*read);
        } else {
            auto read = readFileUpTo(*file, left / 2, path);
            if (!read) return fail(read.error());
            if (!*read) return fail(limits.budget->exceeded(left / 2 + 1, where + " (more than " +
                                                                              std::to_string(left / 2) + " bytes)"));
            bytes = std::move(*read);
        }
        if (auto fits = charge(limits, bytes->capacity(), where); !fits) return fail(fits.error());
        return BufferData::fromVector(std::move(*bytes));
    }
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(file->size, maxLength));
    if (auto fits = charge(limits, size, where); !fits) return fail(fits.error());
    void* block = allocateLarge(size);
    if (!block && size > 0) return fail(fileSystemError(ENOMEM, path, "read"));
    auto data = BufferData::fromMalloc(block, size);
    auto used = readFully(file->descriptor.get(), block, size, path);
    if (!used) return fail(used.error());
    // The file shrank meanwhile: keep what is there.
    if (*used < size) {
        if (limits.budget) limits.budget->release(size - *used);
        return BufferData::fromVector(std::vector<std::uint8_t>(data->data(), data->data() + *used));
    }
    return data;
}

// Files are read, never mapped: a file that shrank while mapped would fault when decoded.
// A file is read up to `maxLength` bytes (a buffer's declared length), never further. What
// is read is charged to the load's budget before it is read.
Result<Resource> readResource(std::string_view uri, const std::optional<Url>& baseFolder, const std::string& where,
                              std::size_t maxLength, const ReadScope& scope, const DecodeLimits& limits) {
    if (hasPrefixIgnoringAsciiCase(uri, "data:")) return decodeDataUri(uri, where, limits);
    auto path = resolveRelative(uri, baseFolder, where);
    if (!path) return fail(path.error());
    auto data = readFileUninitialized(*path, maxLength, scope, limits, where);
    if (!data) return fail(data.error());
    return Resource{std::move(*data), {}};
}

}  // namespace

Status loadBuffers(Asset& asset, const std::optional<Url>& baseFolder, const ReadScope& scope) {
    for (std::size_t i = 0; i < asset.buffers.size(); ++i) {
        // A load nobody waits for any more reads no further file.
        if (asset.limits.cancellation.isCancelled()) return fail(cancellationError());
        Buffer& buffer = asset.buffers[i];
        const std::string where = "buffer " + std::to_string(i);
        if (!buffer.uri) continue;  // a meshopt fallback, or data no view may use
        // A longer file is fine: only the declared bytes are read.
        // Read bytes are as many as the file or URI holds; they are counted all the same.
        auto resource = readResource(*buffer.uri, baseFolder, where, buffer.byteLength, scope, asset.limits);
        if (!resource) return fail(resource.error());
        if (resource->data->size() < buffer.byteLength)
            return fail(loaderError(kInvalidData, where + " holds " + std::to_string(resource->data->size()) +
                                                      " bytes but declares " + std::to_string(buffer.byteLength)));
        buffer.data = std::move(resource->data);
    }
    return {};
}

Status loadImages(Asset& asset, const std::optional<Url>& baseFolder, const ReadScope& scope) {
    for (std::size_t i = 0; i < asset.images.size(); ++i) {
        if (asset.limits.cancellation.isCancelled()) return fail(cancellationError());
        Image& image = asset.images[i];
        const std::string where = "image " + std::to_string(i);
        std::string mediaType;
        if (image.uri) {
            auto resource = readResource(*image.uri, baseFolder, where, std::numeric_limits<std::size_t>::max(),
                                         scope, asset.limits);
            if (!resource) return fail(resource.error());
            image.data = std::move(resource->data);
            mediaType = std::move(resource->mediaType);
        }
        if (!image.mimeType.empty()) continue;
        if (mediaType.rfind("image/", 0) == 0 && mediaType != "image/octet-stream") {
            image.mimeType = mediaType;
            continue;
        }
        auto bytes = imageBytes(asset, i);
        if (!bytes) return fail(bytes.error());
        image.mimeType = sniffImageType(bytes->data(), bytes->size());
    }
    return {};
}

std::string sniffImageType(const std::uint8_t* bytes, std::size_t size) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    static constexpr std::uint8_t kKtx2[] = {0xab, 'K', 'T', 'X', ' ', '2', '0', 0xbb, 0x0d, 0x0a, 0x1a, 0x0a};
    if (size >= sizeof kPng && std::memcmp(bytes, kPng, sizeof kPng) == 0) return "image/png";
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return "image/jpeg";
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return "image/webp";
    if (size >= sizeof kKtx2 && std::memcmp(bytes, kKtx2, sizeof kKtx2) == 0) return "image/ktx2";
    return {};
}

}  // namespace orvalis::gltf::detail
