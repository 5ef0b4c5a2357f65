#include "support/MemoryUse.h"

#include <malloc.h>

#include <fstream>
#include <string>

#include "support/AddressSanitizer.h"

namespace orvalis::test {
namespace {

// A field of /proc/self/status ("VmRSS:"), in bytes; 0 when missing.
std::uint64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    std::uint64_t kilobytes = 0;
    while (status >> name) {
        if (name == field) {
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

std::uint64_t heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

std::optional<MemoryUse> MemoryUse::start() {
#ifdef TEST_ADDRESS_SANITIZER
    return std::nullopt;
#else
    // Blocks of 128 KiB and more are mapped afresh and given back when freed, whatever
    // was freed before (the allocator would otherwise raise this threshold as it goes).
    static const bool fixed = ::mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
    if (!fixed) return std::nullopt;
    // Memory freed before and kept by the allocator goes back to the system: a block made
    // in it later grows the resident memory as a fresh one would.
    ::malloc_trim(0);
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush)) return std::nullopt;
    MemoryUse use;
    use.residentAtStart_ = statusBytes("VmRSS:");
    use.heapAtStart_ = heapInUse();
    return use;
#endif
}

std::uint64_t MemoryUse::peakGrowth() const {
    const std::uint64_t peak = statusBytes("VmHWM:");
    return peak > residentAtStart_ ? peak - residentAtStart_ : 0;
}

std::int64_t MemoryUse::heapGrowth() const {
    return static_cast<std::int64_t>(heapInUse()) - static_cast<std::int64_t>(heapAtStart_);
}

}  // namespace orvalis::test
