#pragma once
// The decoded bytes that one load may make: one budget per load, shared by every step that
// turns a document's few bytes into many (parsing, buffers, meshopt and Draco decoding,
// accessor data, primitives, morph targets, instances, image pixels). Each charges what it
// is about to allocate before it allocates it; past the limit the step fails with an error
// that names what did not fit, so a small hostile file cannot make a load grow without end.
// A limit of each object, however sound, does not do: a file may name one object many times.
// Thread-safe: images are decoded on several threads at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"

namespace orvalis::gltf {

class DecodeBudget {
public:
    explicit DecodeBudget(std::uint64_t limit) : limit_(limit) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    std::uint64_t limit() const { return limit_; }
    std::uint64_t used() const { return used_.load(); }
    std::uint64_t left() const {
        const std::uint64_t used = used_.load();
        return used < limit_ ? limit_ - used : 0;
    }

    // Takes `bytes` for `what` ("buffer view 3: meshopt data"); when they do not fit in
    // what is left, takes nothing and fails with the loader's domain, code kBudgetExceeded.
    [[nodiscard]] Status charge(std::uint64_t bytes, std::string_view what);
    // Gives back bytes charged for something that no longer exists (a parser's scratch).
    void release(std::uint64_t bytes);
    // The error that charge() fails with when `bytes` for `what` do not fit, for a step that
    // knows it without charging (it has read past what the budget allows).
    Error exceeded(std::uint64_t bytes, std::string_view what) const;

private:
    Error exceeded(std::uint64_t bytes, std::string_view what, std::uint64_t used) const;

    const std::uint64_t limit_;
    std::atomic<std::uint64_t> used_{0};
};

// The code of kGltfErrorDomain that DecodeBudget::charge fails with.
inline constexpr int kBudgetExceeded = 7;

// What a load may make, how large its images need to be and whether it is still wanted,
// carried by the asset from the loader to the scene converter. Without a budget nothing is
// counted.
struct DecodeLimits {
    std::shared_ptr<DecodeBudget> budget;
    // Raised when nobody waits for the load any more (its window closed): the loader stops
    // at its next step and the converter decodes no further image.
    dispatch::CancellationToken cancellation;
    // Images are decoded no wider or higher than this (scaled while decoding where the format
    // allows, else shrunk right after); 0: at full size.
    std::uint32_t maximumImageSide = 0;
};

// count × size, saturating at the largest value instead of wrapping (what a document
// declares may be anything).
inline std::uint64_t saturatedProduct(std::uint64_t count, std::uint64_t size) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(count, size, &product) ? UINT64_MAX : product;
}

// What parsing a JSON document of `length` bytes takes while it runs: simdjson's DOM
// parser allocates a tape of 8 bytes, 5/3 bytes of strings and 4 bytes of structural
// indexes for each byte of the text (and a padded copy of text that has no padding).
inline std::uint64_t documentParseBytes(std::uint64_t length, bool padded = true) {
    return saturatedProduct(length, 14) + (padded ? 0 : length);
}

// What a document read from a file takes until its parse is gone: the text's storage of
// `capacity` bytes and the parse of its `length` bytes.
inline std::uint64_t documentReadBytes(std::uint64_t length, std::uint64_t capacity) {
    const std::uint64_t parse = documentParseBytes(length);
    return parse > UINT64_MAX - capacity ? UINT64_MAX : parse + capacity;
}

// Charges `limits`' budget, when there is one.
[[nodiscard]] Status charge(const DecodeLimits& limits, std::uint64_t bytes, std::string_view what);

}  // namespace orvalis::gltf
