#include "platform/foundation/BootSession.h"

#include <mutex>

#include "platform/foundation/Files.h"

namespace orvalis {
namespace {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

BootSession::Source& overrideSource() {
    static BootSession::Source source;
    return source;
}

}  // namespace

std::optional<std::string> BootSession::identifier() {
    Source source;
    {
        std::lock_guard lock(sourceMutex());
        source = overrideSource();
    }
    if (source) {
        auto value = source();
        if (!value || value->empty()) return std::nullopt;
        return value;
    }
    return readIdentifierFile("/proc/sys/kernel/random/boot_id");
}

std::optional<std::string> BootSession::readIdentifierFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

void BootSession::setSourceForTesting(Source source) {
    std::lock_guard lock(sourceMutex());
    overrideSource() = std::move(source);
}

}  // namespace orvalis
