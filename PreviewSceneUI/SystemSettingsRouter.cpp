/*
 * Chooses, by the environment's optional major version, the line and button text shown to the user
 * and what opening the settings does. With no version it reports there is nothing to enable and
 * opens the thumbnailer folder. With a version it picks a settings row at the thresholds 13, 15
 * and 26, and opens the most specific settings address first, falling back to the settings
 * application's bundle. All system access goes through the Environment's callbacks, so a test can
 * inject them; the overloads without an Environment use Environment::current().
 */
#include "PreviewSceneUI/SystemSettingsRouter.h"

#include <string>

namespace orvalis::SystemSettingsRouter {
namespace {

constexpr std::string_view kExtensionsPane = "/System/Library/PreferencePanes/Extensions.prefPane";
constexpr std::string_view kSystemPreferencesApp = "/System/Applications/System Preferences.app";
constexpr std::string_view kSystemSettingsApp = "/System/Applications/System Settings.app";

// The parameter record that reveals the preview extension point, as an XML property list.
std::string revealParameters() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>action</key>\n\t<string>revealExtensionPoint</string>\n"
           "\t<key>protocol</key>\n\t<string>" +
           std::string(kPreviewExtensionPoint) +
           "</string>\n"
           "</dict>\n</plist>\n";
}

// Percent-encodes what may not stand in a URL query (what RFC 3986 allows in a query stays).
std::string percentEncodeQueryValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // The byte is taken unsigned, so `c >> 4` and `c & 0xF` always index 0 to 15, also for bytes
    // above 127: a space (0x20) becomes "%20" and the byte 0xC3 becomes "%C3".
    for (const unsigned char c : value) {
        // Unreserved characters, the sub-delimiters, ':', '@', '/' and '?' stay as they are, so a
        // plain path such as "/Applications/Viewer.app" passes through unchanged.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             std::string_view("-._~!$&'()*+,;=:@/?").find(static_cast<char>(c)) != std::string_view::npos;
        if (allowed) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        }
    }
    return encoded;
}

bool openAddress(const std::string& text, const Environment& environment) {
    const std::optional<Url> url = Url::parse(text);
    // False without calling `openURL` when the text does not parse.
    return url && environment.openURL(*url);
}

void openDirectory(std::string_view path, const Environment& environment) {
    environment.openURL(Url::fileURL(path, /*isDirectory=*/true));
}

}  // namespace

std::string quickLookExtensionInstruction(std::string_view appName, const Environment& environment) {
    const std::string name(appName);
    // No version means the desktop case, where registration needs no step by the user.
    if (!environment.majorVersion)
        return "The " + name +
               " preview and thumbnail programs are registered for glTF files by their installed desktop entry "
               "and thumbnailer file; there is nothing to enable.";
    const int version = *environment.majorVersion;
    // Checked from newest to oldest, so each row covers its version up to the next threshold: 14
    // gives the Privacy & Security row, and 12 or lower gives the System Preferences row.
    if (version >= 26)
        return "Confirm the " + name + " extensions are enabled in System Settings > General > Login Items & Extensions > " +
               name + ".";
    if (version >= 15)
        return "Confirm " + name +
               " is enabled in System Settings > General > Login Items & Extensions > Extensions > Quick Look.";
    if (version >= 13) return "Confirm " + name + " is enabled in System Settings > Privacy & Security > Extensions > Quick Look.";
    return "Confirm " + name + " is enabled in System Preferences > Extensions > Quick Look.";
}

std::string quickLookExtensionInstruction(std::string_view appName) {
    return quickLookExtensionInstruction(appName, Environment::current());
}

std::string extensionListIntroduction(const Environment& environment) {
    if (!environment.majorVersion) return "These programs are installed and registered for glTF files:";
    return *environment.majorVersion <= 12 ? "Please ensure the following extensions are enabled in System Preferences:"
                                           : "Please ensure the following extensions are enabled in System Settings:";
}

std::string extensionSettingsButtonTitle(const Environment& environment) {
    return environment.majorVersion ? "Open Extension Settings" : "Show Thumbnailer Folder";
}

std::optional<Url> applicationPathSettingsURL(std::string_view appName, const Environment& environment) {
    // The display name wins, then the bundle name, then `appName`; an empty name only matters when
    // there is no bundle path.
    const std::string name = environment.bundleDisplayName.value_or(environment.bundleName.value_or(std::string(appName)));
    std::string path = environment.bundlePath;
    if (path.empty()) {
        if (name.empty()) return std::nullopt;
        // With no bundle path the usual install location is assumed, so "My Viewer" gives
        // "/Applications/My Viewer.app", encoded as "/Applications/My%20Viewer.app".
        path = "/Applications/" + name + ".app";
    }
    return Url::parse(std::string(kExtensionsSettingsAddress) + "?applicationPath=" + percentEncodeQueryValue(path));
}

void openQuickLookExtensionSettings(std::string_view appName, const Environment& environment) {
    if (!environment.majorVersion) {
        // The result of opening the folder is ignored; there is no further fallback here.
        openDirectory(environment.thumbnailerFolder, environment);
        return;
    }
    const int version = *environment.majorVersion;
    if (version <= 12) {
        // `fileExists` is checked first, so `revealPane` is never asked about a pane that is not
        // there; any status but 0 counts as not revealed.
        const bool revealed = environment.fileExists(std::string(kExtensionsPane)) &&
                              environment.revealPane(Url::fileURL(kExtensionsPane, true), revealParameters()) == 0;
        if (!revealed) openDirectory(kSystemPreferencesApp, environment);
        return;
    }
    // Only 26 and up try the application path address; when it cannot be built or opened, control
    // continues to the generic address below.
    if (version >= 26) {
        if (const std::optional<Url> url = applicationPathSettingsURL(appName, environment); url && environment.openURL(*url))
            return;
    }
    std::string address(kExtensionsSettingsAddress);
    // From 15 on the address also names the extension point; 13 and 14 open the address without a
    // query.
    if (version >= 15) address += "?extensionPointIdentifier=" + std::string(kPreviewExtensionPoint);
    // A failed parse or a failed open both fall back to showing the System Settings application.
    if (!openAddress(address, environment)) openDirectory(kSystemSettingsApp, environment);
}

void openQuickLookExtensionSettings(std::string_view appName) {
    openQuickLookExtensionSettings(appName, Environment::current());
}

}  // namespace orvalis::SystemSettingsRouter
