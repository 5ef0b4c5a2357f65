#pragma once
// A .gltf document's text, read and parsed once for a whole load: whoever checks the
// document first (the scene loader's resource check) parses it, and the asset loader builds
// the asset from the same parse instead of reading and parsing the file again.
// Immutable once made; its elements may be read from any thread.

#include <simdjson.h>

#include <cstdint>
#include <memory>
#include <span>

#include "platform/foundation/Files.h"
#include "platform/gltf/DecodeBudget.h"

namespace orvalis::gltf {

class JsonDocument {
public:
    // Parses `text`. When its capacity leaves simdjson::SIMDJSON_PADDING bytes readable past
    // its end (readFile(path, simdjson::SIMDJSON_PADDING) does), it is parsed in place;
    // otherwise simdjson copies it. `chargedBytes` of `limits`' budget, which the caller took
    // for the parse, are given back when the document goes.
    static std::shared_ptr<const JsonDocument> parse(Bytes text, DecodeLimits limits = {},
                                                     std::uint64_t chargedBytes = 0);
    // Reads the regular file at `path` and parses it, never reading more text than `limits`'
    // budget has left for the text and its parse (documentReadBytes), whatever size the file
    // reports: a file that reports its size is refused before a byte is read when that size
    // does not fit, and one that reports none (as under /proc) or grows while it is read
    // fails once its text would not fit. Both fail with the budget's error; a pipe or a
    // device is refused without waiting for it (openRegularFile). The charge is held until
    // the document goes. Without a budget the whole file is read.
    [[nodiscard]] static Result<std::shared_ptr<const JsonDocument>> read(const std::string& path,
                                                                          DecodeLimits limits = {});

    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ~JsonDocument();

    // simdjson::SUCCESS, or why the text is no JSON.
    simdjson::error_code error() const { return error_; }
    // The top-level value; only when error() is SUCCESS.
    simdjson::dom::element root() const { return root_; }
    std::size_t length() const { return text_.size(); }

private:
    JsonDocument() = default;
    Bytes text_;
    simdjson::dom::parser parser_;
    simdjson::dom::element root_;
    simdjson::error_code error_ = simdjson::SUCCESS;
    DecodeLimits limits_;
    std::uint64_t chargedBytes_ = 0;
};

}  // namespace orvalis::gltf
