#include "platform/gltf/JsonDocument.h"

namespace orvalis::gltf {

std::shared_ptr<const JsonDocument> JsonDocument::parse(Bytes text, DecodeLimits limits, std::uint64_t chargedBytes) {
    std::shared_ptr<JsonDocument> document(new JsonDocument);
    document->text_ = std::move(text);
    document->limits_ = std::move(limits);
    document->chargedBytes_ = chargedBytes;
    const bool padded = document->text_.capacity() - document->text_.size() >= simdjson::SIMDJSON_PADDING;
    document->error_ =
        document->parser_.parse(document->text_.data(), document->text_.size(), !padded).get(document->root_);
    return document;
}

JsonDocument::~JsonDocument() {
    if (limits_.budget && chargedBytes_ > 0) limits_.budget->release(chargedBytes_);
}

}  // namespace orvalis::gltf
