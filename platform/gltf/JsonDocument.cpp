#include "platform/gltf/JsonDocument.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

namespace orvalis::gltf {
namespace {

std::string documentOf(std::uint64_t length) { return "parsing the " + std::to_string(length) + "-byte document"; }

}  // namespace

Result<std::shared_ptr<const JsonDocument>> JsonDocument::read(const std::string& path, DecodeLimits limits) {
    constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;
    auto file = openRegularFile(path);
    if (!file) return fail(file.error());
    DecodeBudget* budget = limits.budget.get();
    // The longest text that fits in what is left: its storage (up to twice its length when
    // the file did not say how long it is) and its parse.
    std::uint64_t longest = std::numeric_limits<std::uint64_t>::max();
    if (budget) longest = budget->left() / (documentParseBytes(1) + 2);
    std::uint64_t charged = 0;
    if (file->size > 0) {
        charged = documentReadBytes(file->size, file->size + kPadding);
        if (auto fits = charge(limits, charged, documentOf(file->size)); !fits) return fail(fits.error());
        longest = std::max(longest, file->size);
    }
    const auto giveBack = [&](std::uint64_t bytes) {
        if (budget) budget->release(bytes);
    };
    auto text = readFileUpTo(*file, longest, path, kPadding);
    if (!text || !*text) {
        giveBack(charged);
        if (!text) return fail(text.error());
        // Only a budget sets a length that a file can pass.
        if (!budget) return fail(fileSystemError(EFBIG, path, "read"));
        return fail(budget->exceeded(documentReadBytes(longest + 1, longest + 1 + kPadding),
                                     "parsing the document of more than " + std::to_string(longest) + " bytes"));
    }
    // Settled at what the text read takes: the file may have grown or shrunk meanwhile.
    const std::uint64_t cost = documentReadBytes((*text)->size(), (*text)->capacity());
    if (cost > charged) {
        if (auto fits = charge(limits, cost - charged, documentOf((*text)->size())); !fits) {
            giveBack(charged);
            return fail(fits.error());
        }
    } else {
        giveBack(charged - cost);
    }
    return parse(std::move(**text), std::move(limits), budget ? cost : 0);
}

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
