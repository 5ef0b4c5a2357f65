#pragma once
// One snapshot of a model's web page as it arrives in JSON: page and download addresses,
// title, author, display name, gallery images with their bytes in Base64, the site's host
// and the capture time as sent. Thread-safe: a plain value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"

namespace orvalis {

// The error domain of snapshot-message decoding.
inline constexpr const char* kSnapshotMessageErrorDomain = "SnapshotMessage";

// Codes of kSnapshotMessageErrorDomain.
enum SnapshotMessageErrorCode : int {
    kSnapshotMessageInvalid = 1,  // the JSON is not a snapshot message: a field is missing or has the wrong type
};

struct SnapshotMessage {
    struct GalleryImage {
        std::string sourceURL;  // "source_url"
        std::string mime;       // "mime"
        std::string base64;     // "base64", standard Base64 of the image bytes
        std::int64_t order = 0; // "order", the gallery position from 0

        // The normalised address, or the address as sent when it does not normalise.
        std::string normalizedSourceURL() const;
        // `base64` decoded strictly (padding required, no white space); none when invalid.
        std::optional<std::vector<std::uint8_t>> decodedData() const;

        friend bool operator==(const GalleryImage&, const GalleryImage&) = default;
    };

    std::string downloadURL;                         // "download_url"
    std::string sourcePageURL;                       // "source_page_url"
    std::optional<std::string> downloadDisplayName;  // "download_display_name"
    std::string title;                               // "title"
    std::optional<std::string> author;               // "author"
    std::vector<GalleryImage> galleryImages;         // "gallery_images"
    std::string sourceHost;                          // "source_host", free text
    std::string capturedAt;                          // "captured_at", free text

    // The normalised page address, or the address as sent when it does not normalise.
    std::string normalizedSourcePageURL() const;

    // Decodes one JSON object. A missing required key, a null in one, or a value of the
    // wrong type fails the whole message (domain "SnapshotMessage", code 1, naming the
    // key); an absent or null optional key reads as none; unknown keys are ignored.
    [[nodiscard]] static Result<SnapshotMessage> decode(std::string_view json);
    // Compact JSON with the keys in field order; absent optional keys are left out.
    std::string encode() const;

    friend bool operator==(const SnapshotMessage&, const SnapshotMessage&) = default;
};

}  // namespace orvalis
