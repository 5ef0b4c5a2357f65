#include "platform/foundation/Bundle.h"

#include <cstdlib>
#include <limits.h>
#include <list>
#include <mutex>
#include <unistd.h>

#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestOverride.h"

namespace orvalis {

struct Bundle::Info {
    PropertyList::Dictionary dictionary;
};

namespace {

std::string executablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// `<bin>/../share/orvalis/<name>.appex`, else `.app`; "" when neither exists.
std::string defaultBundleFolder() {
    if (const char* forced = std::getenv("ORVALIS_BUNDLE_PATH"); forced && forced[0] != '\0') return forced;
    const std::string executable = executablePath();
    const auto slash = executable.find_last_of('/');
    if (slash == std::string::npos) return {};
    const std::string bin = executable.substr(0, slash);
    const std::string name = executable.substr(slash + 1);
    const std::string root = standardizePath(bin + "/../share/orvalis/");
    for (const char* extension : {".appex", ".app"}) {
        const std::string candidate = root + "/" + name + extension;
        if (isDirectory(candidate)) return candidate;
    }
    return {};
}

struct MainBundleState {
    std::mutex mutex;
    // Replaced bundles stay alive: callers may still hold the reference main() gave them.
    std::list<Bundle> bundles;
    const Bundle* current = nullptr;
};

MainBundleState& mainState() {
    static MainBundleState state;
    return state;
}

TestOverride<bool>& extensionOverride() {
    static TestOverride<bool> answer;
    return answer;
}

}  // namespace

Bundle::Bundle(std::string folder) {
    if (folder.empty()) return;
    url_ = Url::fileURL(folder, true).standardized();
    auto info = std::make_shared<Info>();
    // A missing or unreadable Info.plist leaves the bundle without information.
    if (auto bytes = readFile(url_.path() + "/Info.plist")) {
        if (auto decoded = decodePropertyList(*bytes); decoded && decoded->asDictionary())
            info->dictionary = std::move(*decoded->asDictionary());
    }
    info_ = std::move(info);
}

const Bundle& Bundle::main() {
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    if (!state.current) state.current = &state.bundles.emplace_back(defaultBundleFolder());
    return *state.current;
}

void Bundle::setMainBundlePath(const std::string& path) {
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    state.current = &state.bundles.emplace_back(path);
}

bool Bundle::runsAsExtension() {
    if (const auto forced = extensionOverride().get()) return *forced;
    return main().isExtension();
}

void Bundle::setRunsAsExtensionForTesting(std::optional<bool> runsAsExtension) {
    extensionOverride().set(runsAsExtension);
}

std::optional<std::string> Bundle::identifier() const { return infoString("CFBundleIdentifier"); }

std::optional<std::string> Bundle::infoString(std::string_view key) const {
    if (!info_) return std::nullopt;
    auto found = info_->dictionary.find(std::string(key));
    if (found == info_->dictionary.end()) return std::nullopt;
    if (const auto* text = found->second.asString()) return *text;
    return std::nullopt;
}

std::optional<Url> Bundle::urlForResource(std::string_view name, std::string_view extension) const {
    if (url_.empty() || name.empty() || name.find('/') != std::string_view::npos ||
        extension.find('/') != std::string_view::npos)
        return std::nullopt;
    std::string file(name);
    if (!extension.empty()) file += "." + std::string(extension);
    const std::string path = url_.path() + "/Resources/" + file;
    if (!fileExists(path) || isDirectory(path)) return std::nullopt;
    return Url::fileURL(path);
}

}  // namespace orvalis
