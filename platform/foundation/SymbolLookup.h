#pragma once
// Looks functions up by name in the process's global symbol namespace
// (dlsym(RTLD_DEFAULT, ...)) at each use, so that a function the platform does not offer is
// noticed at run time rather than at link time. Tests may replace the lookup. Thread-safe.

#include <functional>
#include <string>

namespace orvalis {

class SymbolLookup {
public:
    using Function = std::function<void*(const std::string& name)>;

    // The address of the global symbol `name`; null when no loaded object defines it.
    static void* find(const std::string& name);
    // Replaces the lookup (tests, e.g. to make one function missing); an empty function
    // restores dlsym.
    static void setForTesting(Function lookup);
};

}  // namespace orvalis
