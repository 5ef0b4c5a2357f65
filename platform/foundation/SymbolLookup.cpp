/*
 * Resolves symbol names through dlsym(RTLD_DEFAULT) unless a test has installed a replacement
 * lookup.
 */
#include "platform/foundation/SymbolLookup.h"

#include <dlfcn.h>

#include "platform/foundation/TestOverride.h"

namespace orvalis {
namespace {

TestOverride<SymbolLookup::Function>& lookupOverride() {
    static TestOverride<SymbolLookup::Function> lookup;
    return lookup;
}

}  // namespace

void* SymbolLookup::find(const std::string& name) {
    // Calls a copy of the replacement, taken under its lock.
    if (const auto lookup = lookupOverride().get()) return (*lookup)(name);
    return ::dlsym(RTLD_DEFAULT, name.c_str());
}

void SymbolLookup::setForTesting(Function lookup) {
    // An empty function becomes none, which restores dlsym.
    lookupOverride().set(lookup ? std::optional(std::move(lookup)) : std::nullopt);
}

}  // namespace orvalis
