#pragma once
// What a stretch of a test takes from memory, as the kernel and the allocator count it: the
// growth of the process's peak resident memory (its high-water mark is reset at the start),
// and the bytes allocated and not yet freed. Both are process-wide: the test's own threads
// count too. Each measure starts with the memory that the allocator kept after frees given
// back to the system, and large blocks come straight from the system from the first measure
// on (a fixed threshold for the allocator's mapped blocks), so that a block taken shows in
// the resident memory even where freed memory was at hand. Tests skip themselves where memory cannot be
// measured (under AddressSanitizer, which replaces the allocator; a kernel without clear_refs).

#include <cstdint>
#include <optional>

namespace orvalis::test {

class MemoryUse {
public:
    // Starts measuring; none where the peak cannot be reset.
    static std::optional<MemoryUse> start();

    // How far the resident memory went above what it was at the start.
    std::uint64_t peakGrowth() const;
    // Bytes allocated (and not freed) since the start; negative when more was freed.
    std::int64_t heapGrowth() const;

private:
    MemoryUse() = default;
    std::uint64_t residentAtStart_ = 0;
    std::uint64_t heapAtStart_ = 0;
};

}  // namespace orvalis::test
