#pragma once
// The running executable's bundle folder: `<bin>/../share/orvalis/<Name>.app|.appex/`
// with `Info.plist` (the information dictionary) and `Resources/`. Thread-safe after the
// first use of `main()`; `setMainBundlePath` is for tests and must run before other use.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Url.h"

namespace orvalis {

class Bundle {
public:
    // The bundle of the running executable: the folder named by the environment variable
    // ORVALIS_BUNDLE_PATH when set, else the executable's name with ".appex" or ".app"
    // (the first that exists) under `<bin>/../share/orvalis/`. A process without a bundle
    // folder has a bundle with no identifier and no information.
    static const Bundle& main();
    // Points `main()` at another folder (tests); an empty path means "no bundle".
    static void setMainBundlePath(const std::string& path);
    // The one answer to "does this process run as an extension": its main bundle is one.
    static bool runsAsExtension();
    // Forces that answer (tests); none takes it from the main bundle again.
    static void setRunsAsExtensionForTesting(std::optional<bool> runsAsExtension);

    explicit Bundle(std::string folder);

    const Url& bundleURL() const { return url_; }
    // "CFBundleIdentifier" of the information dictionary.
    std::optional<std::string> identifier() const;
    // A text value of the information dictionary; none when absent or not text.
    std::optional<std::string> infoString(std::string_view key) const;
    // `Resources/<name>.<extension>` when that file exists.
    std::optional<Url> urlForResource(std::string_view name, std::string_view extension) const;
    // The text for `key` in `Resources/<lang>.lproj/Localizable.plist` of the user's
    // language (the first of LANGUAGE, LC_ALL, LC_MESSAGES, LANG that is set; "zh_CN.UTF-8"
    // tries "zh_CN", "zh-CN", "zh-Hans" and "zh" in turn), else `englishDefault`. A missing or
    // damaged table, or a key that is absent or not text, gives `englishDefault`.
    std::string localizedString(std::string_view key, std::string_view englishDefault) const;
    // The folder names tried for the user's language, best first (empty for C, POSIX and
    // English-only settings). Exposed for tests.
    static std::vector<std::string> preferredLocalizations();

    // True when the bundle folder's extension is "appex".
    bool isExtension() const { return url_.pathExtension() == "appex"; }

private:
    Url url_;
    struct Info;
    std::shared_ptr<const Info> info_;
};

}  // namespace orvalis
