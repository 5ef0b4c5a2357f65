/*
 * Keeps one process-wide table of Draco decode functions keyed by name, plus a single selected
 * decoder name, all behind one mutex. The selected name is looked up in the table, so a name that
 * is never registered gives a null function. Registering an existing name replaces its function.
 */
#include "platform/gltf/DracoDecoderRegistry.h"

#include <map>
#include <mutex>

namespace orvalis::gltf::DracoDecoderRegistry {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, DracoDecodeFunction, std::less<>> classes;
    std::string name;
};

Registry& registry() {
    // Never deleted, so calls made while statics are being destroyed still find a live mutex and
    // map.
    static Registry* instance = new Registry();  // lives until the process ends
    return *instance;
}

}  // namespace

void registerDecoderClass(const std::string& name, DracoDecodeFunction decode) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes[name] = decode;
}

DracoDecodeFunction decoderClass(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(name);
    return it == r.classes.end() ? nullptr : it->second;
}

std::string decoderClassName() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.name;
}

void setDecoderClassName(std::string name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.name = std::move(name);
}

}  // namespace orvalis::gltf::DracoDecoderRegistry
