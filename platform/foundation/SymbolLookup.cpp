#include "platform/foundation/SymbolLookup.h"

#include <dlfcn.h>
#include <mutex>

namespace orvalis {
namespace {

std::mutex& lookupMutex() {
    static std::mutex mutex;
    return mutex;
}

SymbolLookup::Function& overrideLookup() {
    static SymbolLookup::Function lookup;
    return lookup;
}

}  // namespace

void* SymbolLookup::find(const std::string& name) {
    Function lookup;
    {
        std::lock_guard lock(lookupMutex());
        lookup = overrideLookup();
    }
    if (lookup) return lookup(name);
    return ::dlsym(RTLD_DEFAULT, name.c_str());
}

void SymbolLookup::setForTesting(Function lookup) {
    std::lock_guard lock(lookupMutex());
    overrideLookup() = std::move(lookup);
}

}  // namespace orvalis
