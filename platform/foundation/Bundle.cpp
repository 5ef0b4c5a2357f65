/*
 * Finds the program's bundle folder and reads its Info.plist and localized string tables. main()
 * builds the default bundle lazily under a mutex, from ORVALIS_BUNDLE_PATH or a folder beside the
 * executable. setMainBundlePath appends a new bundle to a list that keeps earlier ones alive, so
 * references already handed out stay valid. localizedString walks the folders from
 * preferredLocalizations in order and falls back to the English default.
 */
#include "platform/foundation/Bundle.h"

#include <algorithm>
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
    // One byte is held back and the result is built from the returned length, since readlink
    // writes no terminating null; a failure (-1) or 0 gives "".
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// `<bin>/../share/orvalis/<name>.appex`, else `.app`; "" when neither exists.
std::string defaultBundleFolder() {
    // An empty value counts as unset; a set value is returned without checking that the folder
    // exists.
    if (const char* forced = std::getenv("ORVALIS_BUNDLE_PATH"); forced && forced[0] != '\0') return forced;
    const std::string executable = executablePath();
    const auto slash = executable.find_last_of('/');
    if (slash == std::string::npos) return {};
    const std::string bin = executable.substr(0, slash);
    const std::string name = executable.substr(slash + 1);
    // For an executable "/opt/x/bin/tool", the candidates are "tool.appex" and then "tool.app"
    // under the standardized "/opt/x/share/orvalis/".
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
    // Null until the first main() or setMainBundlePath; it points into `bundles`, whose list nodes
    // never move.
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
    // An empty folder leaves url_ empty and info_ null, so infoString and urlForResource give none
    // and localizedString gives the default.
    if (folder.empty()) return;
    url_ = Url::fileURL(folder, true).standardized();
    auto info = std::make_shared<Info>();
    // A missing or unreadable Info.plist leaves the bundle without information.
    if (auto bytes = readFile(url_.path() + "/Info.plist")) {
        // A plist whose root is not a dictionary also leaves the dictionary empty.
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
    // Each call appends a bundle and none is ever removed, so repeated calls grow the list.
    state.current = &state.bundles.emplace_back(path);
}

bool Bundle::runsAsExtension() {
    // A forced answer wins over the main bundle's folder extension.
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
    // Rejecting "/" in either part keeps the file directly inside Resources/.
    if (url_.empty() || name.empty() || name.find('/') != std::string_view::npos ||
        extension.find('/') != std::string_view::npos)
        return std::nullopt;
    std::string file(name);
    if (!extension.empty()) file += "." + std::string(extension);
    const std::string path = url_.path() + "/Resources/" + file;
    // A folder with the resource's name gives none.
    if (!fileExists(path) || isDirectory(path)) return std::nullopt;
    return Url::fileURL(path);
}

namespace {

// The first language setting of the environment, in the order gettext reads them.
std::string languageSetting() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || value[0] == '\0') continue;
        std::string text(value);
        // LANGUAGE is a list ("de:en"); its first entry counts.
        if (const auto colon = text.find(':'); colon != std::string::npos) text.resize(colon);
        if (!text.empty()) return text;
    }
    return {};
}

}  // namespace

std::vector<std::string> Bundle::preferredLocalizations() {
    std::string setting = languageSetting();
    // Drop the encoding and modifier: "zh_CN.UTF-8@pinyin" -> "zh_CN".
    if (const auto cut = setting.find_first_of(".@"); cut != std::string::npos) setting.resize(cut);
    // "C.UTF-8" is cut to "C" above, so it gives an empty list too.
    if (setting.empty() || setting == "C" || setting == "POSIX") return {};
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        // Skips repeats: for "de", `setting` and `language` are both "de" and it is added once.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    add(setting);
    const auto underscore = setting.find('_');
    const std::string language = setting.substr(0, underscore);
    if (underscore != std::string::npos) {
        const std::string region = setting.substr(underscore + 1);
        add(language + "-" + region);
        // For "zh_TW": "zh_TW", "zh-TW", "zh-Hant", then "zh"; other regions such as CN take
        // "zh-Hans".
        if (language == "zh") add(region == "TW" || region == "HK" || region == "MO" ? "zh-Hant" : "zh-Hans");
    } else if (language == "zh") {
        add("zh-Hans");
    }
    add(language);
    return names;
}

std::string Bundle::localizedString(std::string_view key, std::string_view englishDefault) const {
    if (url_.empty()) return std::string(englishDefault);
    // Each call reads and decodes each table afresh; nothing is cached.
    for (const std::string& name : preferredLocalizations()) {
        const auto bytes = readFile(url_.path() + "/Resources/" + name + ".lproj/Localizable.plist");
        if (!bytes) continue;
        const auto table = decodePropertyList(*bytes);
        if (!table || !table->asDictionary()) continue;
        const auto found = table->asDictionary()->find(std::string(key));
        if (found == table->asDictionary()->end()) continue;
        // A key whose value is not text moves on to the next language rather than giving the
        // default at once.
        if (const auto* text = found->second.asString()) return *text;
    }
    return std::string(englishDefault);
}

}  // namespace orvalis
