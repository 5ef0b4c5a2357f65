/*
 * Reads a snapshot message from JSON with simdjson's DOM parser and writes it back as compact JSON
 * built by appending strings. decode checks for a top-level object, fills the five required
 * strings, then the two optional ones, then walks gallery_images through decodeImage. The first
 * failure ends the decode with an error from decodeError, so a message is either read whole or
 * refused. The address helpers run SnapshotURLNormalizer and fall back to the address as sent, and
 * image bytes are decoded from Base64 only when asked for.
 */
#include "common-core/SnapshotMessage.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include <simdjson.h>

#include "common-core/JsonText.h"
#include "common-core/SnapshotURLNormalizer.h"
#include "platform/foundation/Base64.h"

namespace orvalis {
namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// Every decoding failure shares one domain and one code; only the text, which starts with "Invalid
// snapshot message: ", tells them apart.
tl::unexpected<Error> decodeError(const std::string& what) {
    return fail(kSnapshotMessageErrorDomain, kSnapshotMessageInvalid, "Invalid snapshot message: " + what);
}

// `where` prefixes both messages, so an image missing its type reads "gallery_images[2]: missing
// key "mime"". A JSON null fails get_string and is reported as not a string.
Result<std::string> requiredText(const object& from, const char* key, const std::string& where) {
    element value;
    if (from.at_key(key).get(value) != simdjson::SUCCESS) return decodeError(where + "missing key \"" + key + "\"");
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return decodeError(where + "\"" + key + "\" is not a string");
    return std::string(text);
}

// A missing key and a JSON null both succeed as an empty optional; any other value that is not a
// string fails. The message has no position prefix, because only top-level keys come here.
Result<std::optional<std::string>> optionalText(const object& from, const char* key) {
    element value;
    if (from.at_key(key).get(value) != simdjson::SUCCESS || value.is_null()) return std::optional<std::string>();
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) return decodeError("\"" + std::string(key) + "\" is not a string");
    return std::optional<std::string>(std::string(text));
}

// A signed 64-bit integer, also when written as a number with a fraction or an exponent
// whose value is integral ("1.0", "1e2"); "1.5" and values out of range are refused.
std::optional<std::int64_t> orderValue(const element& value) {
    std::int64_t integer = 0;
    // Integer tokens within range take this path; "1e2" and "1.0" are doubles to simdjson and go
    // on below.
    if (value.get_int64().get(integer) == simdjson::SUCCESS) return integer;
    double real = 0;
    // simdjson stores an unsigned value above the int64 range as uint64, not as a double, so that
    // value is refused here, as are strings, booleans and null.
    if (!value.is_double() || value.get_double().get(real) != simdjson::SUCCESS) return std::nullopt;
    // [-2^63, 2^63): both bounds are exact in a double.
    constexpr double kLimit = 9223372036854775808.0;
    // Worked: "1e2" gives 100.0, which is integral, so 100; "1.5" truncates to 1 and is refused;
    // 2^63 equals kLimit and is refused, while -2^63 passes and casts exactly. Every accepted
    // value fits, so the cast below is defined.
    if (!std::isfinite(real) || real < -kLimit || real >= kLimit || std::trunc(real) != real) return std::nullopt;
    return static_cast<std::int64_t>(real);
}

// Keys are checked in the order source_url, mime, base64, order, so the first missing key is the
// one reported; `out` is filled only after all four have been read.
Result<SnapshotMessage::GalleryImage> decodeImage(const element& value, std::size_t index) {
    const std::string where = "gallery_images[" + std::to_string(index) + "]: ";
    object image;
    if (value.get_object().get(image) != simdjson::SUCCESS) return decodeError(where + "not an object");
    SnapshotMessage::GalleryImage out;
    auto sourceURL = requiredText(image, "source_url", where);
    if (!sourceURL) return tl::unexpected(sourceURL.error());
    auto mime = requiredText(image, "mime", where);
    if (!mime) return tl::unexpected(mime.error());
    auto base64 = requiredText(image, "base64", where);
    if (!base64) return tl::unexpected(base64.error());
    element order;
    if (image.at_key("order").get(order) != simdjson::SUCCESS) return decodeError(where + "missing key \"order\"");
    const auto integral = orderValue(order);
    if (!integral) return decodeError(where + "\"order\" is not a signed 64-bit integer");
    out.order = *integral;
    out.sourceURL = std::move(*sourceURL);
    out.mime = std::move(*mime);
    out.base64 = std::move(*base64);
    return out;
}

}  // namespace

std::string SnapshotMessage::GalleryImage::normalizedSourceURL() const {
    // A blank address or one that does not parse comes back unchanged.
    return SnapshotURLNormalizer::normalize(sourceURL).value_or(sourceURL);
}

std::optional<std::vector<std::uint8_t>> SnapshotMessage::GalleryImage::decodedData() const {
    return base64Decode(base64);
}

std::string SnapshotMessage::normalizedSourcePageURL() const {
    return SnapshotURLNormalizer::normalize(sourcePageURL).value_or(sourcePageURL);
}

// The parser and the padded copy are local, and simdjson needs the spare bytes after the text that
// the copy adds, so concurrent decodes share no state.
Result<SnapshotMessage> SnapshotMessage::decode(std::string_view json) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(json);
    element root;
    if (const auto code = parser.parse(padded).get(root); code != simdjson::SUCCESS)
        return decodeError(std::string("not JSON: ") + simdjson::error_message(code));
    object message;
    if (root.get_object().get(message) != simdjson::SUCCESS) return decodeError("not a JSON object");

    SnapshotMessage out;
    // Each entry points at the member it fills, so one loop reads all five required strings; the
    // order of the list is the order in which a missing key is reported.
    struct RequiredField {
        const char* key;
        std::string* target;
    };
    for (const RequiredField field : {RequiredField{"download_url", &out.downloadURL},
                                      RequiredField{"source_page_url", &out.sourcePageURL},
                                      RequiredField{"title", &out.title},
                                      RequiredField{"source_host", &out.sourceHost},
                                      RequiredField{"captured_at", &out.capturedAt}}) {
        auto text = requiredText(message, field.key, "");
        if (!text) return tl::unexpected(text.error());
        *field.target = std::move(*text);
    }
    // Optional keys are read only after every required key has been found.
    auto displayName = optionalText(message, "download_display_name");
    if (!displayName) return tl::unexpected(displayName.error());
    out.downloadDisplayName = std::move(*displayName);
    auto author = optionalText(message, "author");
    if (!author) return tl::unexpected(author.error());
    out.author = std::move(*author);

    element gallery;
    // gallery_images is required even when empty; an empty array gives no images.
    if (message.at_key("gallery_images").get(gallery) != simdjson::SUCCESS)
        return decodeError("missing key \"gallery_images\"");
    simdjson::dom::array images;
    if (gallery.get_array().get(images) != simdjson::SUCCESS) return decodeError("\"gallery_images\" is not an array");
    std::size_t index = 0;
    for (const element image : images) {
        auto decoded = decodeImage(image, index++);
        if (!decoded) return tl::unexpected(decoded.error());
        out.galleryImages.push_back(std::move(*decoded));
    }
    return out;
}

// Keys follow the member order, and download_display_name and author are written only when set;
// appendQuoted supplies the quotes and the escaping of each string.
std::string SnapshotMessage::encode() const {
    std::string json = "{\"download_url\":";
    JsonText::appendQuoted(json, downloadURL);
    json += ",\"source_page_url\":";
    JsonText::appendQuoted(json, sourcePageURL);
    if (downloadDisplayName) {
        json += ",\"download_display_name\":";
        JsonText::appendQuoted(json, *downloadDisplayName);
    }
    json += ",\"title\":";
    JsonText::appendQuoted(json, title);
    if (author) {
        json += ",\"author\":";
        JsonText::appendQuoted(json, *author);
    }
    json += ",\"gallery_images\":[";
    for (std::size_t i = 0; i < galleryImages.size(); ++i) {
        const GalleryImage& image = galleryImages[i];
        if (i > 0) json += ',';
        json += "{\"source_url\":";
        JsonText::appendQuoted(json, image.sourceURL);
        json += ",\"mime\":";
        JsonText::appendQuoted(json, image.mime);
        json += ",\"base64\":";
        JsonText::appendQuoted(json, image.base64);
        // order is written as a bare integer, which decode reads back through get_int64.
        json += ",\"order\":" + std::to_string(image.order) + "}";
    }
    json += "],\"source_host\":";
    JsonText::appendQuoted(json, sourceHost);
    json += ",\"captured_at\":";
    JsonText::appendQuoted(json, capturedAt);
    json += '}';
    return json;
}

}  // namespace orvalis
