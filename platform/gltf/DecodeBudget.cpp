/*
 * Charges and releases a load's decoded bytes with lock-free compare-and-swap loops on one atomic
 * counter. It writes the over-budget error in whole mebibytes, and lets a load without a budget
 * charge freely.
 */
#include "platform/gltf/DecodeBudget.h"

#include <string>

#include "platform/gltf/AssetLoader.h"

namespace orvalis::gltf {
namespace {

std::string mebibytes(std::uint64_t bytes) {
    // Rounds up, so 1 byte reads as 1 MiB and 1 MiB plus 1 byte reads as 2 MiB.
    const std::uint64_t mib = (bytes + (1u << 20) - 1) >> 20;
    return std::to_string(mib) + " MiB";
}

}  // namespace

Status DecodeBudget::charge(std::uint64_t bytes, std::string_view what) {
    std::uint64_t used = used_.load();
    for (;;) {
        // Testing used against limit minus bytes, only after bytes fits the limit, cannot wrap. A
        // failed exchange reloads used and the test runs again.
        if (bytes > limit_ || used > limit_ - bytes) return fail(exceeded(bytes, what, used));
        if (used_.compare_exchange_weak(used, used + bytes)) return {};
    }
}

Error DecodeBudget::exceeded(std::uint64_t bytes, std::string_view what) const {
    return exceeded(bytes, what, used_.load());
}

Error DecodeBudget::exceeded(std::uint64_t bytes, std::string_view what, std::uint64_t used) const {
    return Error{kGltfErrorDomain, kBudgetExceeded,
                 "The model needs more memory than a load may use (" + mebibytes(limit_) + "): " + std::string(what) +
                     " would take " + mebibytes(bytes) + " more, with " + mebibytes(used) + " already in use."};
}

void DecodeBudget::release(std::uint64_t bytes) {
    std::uint64_t used = used_.load();
    // Clamps at zero when more is released than is in use.
    while (!used_.compare_exchange_weak(used, used >= bytes ? used - bytes : 0)) {
    }
}

Status charge(const DecodeLimits& limits, std::uint64_t bytes, std::string_view what) {
    if (!limits.budget) return {};
    return limits.budget->charge(bytes, what);
}

}  // namespace orvalis::gltf
