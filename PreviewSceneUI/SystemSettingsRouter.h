#pragma once
// Tells the user where the preview and thumbnail programs are enabled and opens that place.
// On the desktop this suite runs on, both are registered for glTF files by their installed
// desktop entry and thumbnailer file, so there is nothing to enable: the instruction says so
// and the open action shows the folder that holds the installed thumbnailer file. The rows
// of the other platform's settings (by its major version) are kept, selected by an injected
// version, with their addresses and fallbacks. Stateless; main thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Url.h"

namespace orvalis::SystemSettingsRouter {

// What the router needs of the running system; `current()` describes this one.
struct Environment {
    // The major version of the other platform's settings to route to; none here.
    std::optional<int> majorVersion;
    // Opens a URL (a settings address, an application or folder); true when it was opened.
    std::function<bool(const Url&)> openURL;
    // True when a file or folder exists at the path.
    std::function<bool(const std::string&)> fileExists;
    // Reveals the extension point in a preference pane, given the pane's URL and the
    // parameter record as an XML property list; 0 when revealed (a status code otherwise).
    std::function<int(const Url& pane, const std::string& parameters)> revealPane;
    // The main bundle's "CFBundleDisplayName" and "CFBundleName", and its path.
    std::optional<std::string> bundleDisplayName;
    std::optional<std::string> bundleName;
    std::string bundlePath;
    // The folder that holds the installed thumbnailer file.
    std::string thumbnailerFolder;

    static Environment current();
};

// The extension point that both settings addresses name.
inline constexpr std::string_view kPreviewExtensionPoint = "com.apple.quicklook.preview";
inline constexpr std::string_view kExtensionsSettingsAddress =
    "x-apple.systempreferences:com.apple.ExtensionsPreferences";

std::string quickLookExtensionInstruction(std::string_view appName, const Environment& environment);
std::string quickLookExtensionInstruction(std::string_view appName);

// The line above the list of the suite's programs, and the title of the button that runs
// `openQuickLookExtensionSettings`: where the programs are enabled and "Open Extension
// Settings", or, with nothing to enable, that they are registered and "Show Thumbnailer
// Folder".
std::string extensionListIntroduction(const Environment& environment);
std::string extensionSettingsButtonTitle(const Environment& environment);

void openQuickLookExtensionSettings(std::string_view appName, const Environment& environment);
void openQuickLookExtensionSettings(std::string_view appName);

// The settings address that names the application's path (newest settings layout); none
// when there is no path and no name.
std::optional<Url> applicationPathSettingsURL(std::string_view appName, const Environment& environment);

}  // namespace orvalis::SystemSettingsRouter
