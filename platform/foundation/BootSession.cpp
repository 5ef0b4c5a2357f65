/*
 * Gives the boot session identifier from one of two sources: a test override when one is set, else
 * the kernel's boot_id file, read whole and trimmed of its trailing line break.
 */
#include "platform/foundation/BootSession.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/TestOverride.h"

namespace orvalis {
namespace {

TestOverride<BootSession::Source>& sourceOverride() {
    static TestOverride<BootSession::Source> source;
    return source;
}

}  // namespace

std::optional<std::string> BootSession::identifier() {
    if (const auto source = sourceOverride().get()) {
        auto value = (*source)();
        // An override that yields nothing or an empty string counts as no identifier, just as an
        // empty file does.
        if (!value || value->empty()) return std::nullopt;
        return value;
    }
    return readIdentifierFile("/proc/sys/kernel/random/boot_id");
}

std::optional<std::string> BootSession::readIdentifierFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // Removes a final "\n" and then a "\r" before it, so "id\r\n" and "id\n" both give "id".
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

void BootSession::setSourceForTesting(Source source) {
    sourceOverride().set(source ? std::optional(std::move(source)) : std::nullopt);
}

}  // namespace orvalis
