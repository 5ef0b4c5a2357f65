// The settings router per system version, with the system's version and its opening of
// addresses replaced, and on this desktop, where there is nothing to enable.

#include <gtest/gtest.h>

#include "PreviewSceneUI/SystemSettingsRouter.h"

namespace orvalis {
namespace {

using SystemSettingsRouter::Environment;

// Base address of the extensions settings pane; the newer-version cases append a query to it.
constexpr const char* kPaneAddress = "x-apple.systempreferences:com.apple.ExtensionsPreferences";

// Records every address opened; refuses those listed.
struct RecordingSystem {
    // Each address passed to openURL, file URLs by their path, in call order.
    std::vector<std::string> opened;
    // openURL reports failure for these, which drives the router to its next fallback.
    std::vector<std::string> refused;
    // The answer to every fileExists query, whatever the path.
    bool paneExists = true;
    // Status that revealPane returns; 0 unless a test sets another value.
    int revealStatus = 0;
    // Each reveal recorded as "pane path|parameters".
    std::vector<std::string> revealed;

    // The callbacks capture `this`, so the recorder must outlive the returned Environment; a
    // version of nullopt stands for this desktop, with no system version.
    Environment environment(std::optional<int> version) {
        Environment environment;
        environment.majorVersion = version;
        environment.openURL = [this](const Url& url) {
            const std::string text = url.isFileURL() ? url.path() : url.absoluteString();
            opened.push_back(text);
            return std::find(refused.begin(), refused.end(), text) == refused.end();
        };
        environment.fileExists = [this](const std::string&) { return paneExists; };
        environment.revealPane = [this](const Url& pane, const std::string& parameters) {
            revealed.push_back(pane.path() + "|" + parameters);
            return revealStatus;
        };
        environment.bundlePath = "/Applications/Orvalis.app";
        environment.thumbnailerFolder = "/usr/local/share/thumbnailers";
        return environment;
    }
};

// Version 26 and above names the app's own extensions; 15 to 25 go through Extensions under Login
// Items; 13 and 14 go through Privacy & Security; 12 uses System Preferences; no version gives the
// desktop text.
TEST(SystemSettingsRouterTest, InstructionPerVersion) {
    struct Case {
        std::optional<int> version;
        const char* text;
    } cases[] = {
        {26, "Confirm the Orvalis extensions are enabled in System Settings > General > Login Items & Extensions > Orvalis."},
        {27, "Confirm the Orvalis extensions are enabled in System Settings > General > Login Items & Extensions > Orvalis."},
        {25, "Confirm Orvalis is enabled in System Settings > General > Login Items & Extensions > Extensions > Quick Look."},
        {15, "Confirm Orvalis is enabled in System Settings > General > Login Items & Extensions > Extensions > Quick Look."},
        {14, "Confirm Orvalis is enabled in System Settings > Privacy & Security > Extensions > Quick Look."},
        {13, "Confirm Orvalis is enabled in System Settings > Privacy & Security > Extensions > Quick Look."},
        {12, "Confirm Orvalis is enabled in System Preferences > Extensions > Quick Look."},
        {std::nullopt,
         "The Orvalis preview and thumbnail programs are registered for glTF files by their installed desktop entry and "
         "thumbnailer file; there is nothing to enable."},
    };
    // One recorder serves every case, since building the instruction opens nothing.
    RecordingSystem system;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.value_or(0));
        EXPECT_EQ(SystemSettingsRouter::quickLookExtensionInstruction("Orvalis", system.environment(c.version)), c.text);
    }
}

// Each case lists the addresses tried in order; for example, on 26 a refused application-path
// address falls to the extension-point address, and with both refused it falls to the System
// Settings app.
TEST(SystemSettingsRouterTest, OpensTheAddressOfEachVersion) {
    const std::string withPoint = std::string(kPaneAddress) + "?extensionPointIdentifier=com.apple.quicklook.preview";
    const std::string withPath = std::string(kPaneAddress) + "?applicationPath=/Applications/Orvalis.app";
    struct Case {
        int version;
        std::vector<std::string> refused;
        std::vector<std::string> opened;
    } cases[] = {
        {13, {}, {kPaneAddress}},
        {14, {kPaneAddress}, {kPaneAddress, "/System/Applications/System Settings.app"}},
        {15, {}, {withPoint}},
        {25, {withPoint}, {withPoint, "/System/Applications/System Settings.app"}},
        {26, {}, {withPath}},
        {26, {withPath}, {withPath, withPoint}},
        {26, {withPath, withPoint}, {withPath, withPoint, "/System/Applications/System Settings.app"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // A fresh recorder per case, so `opened` starts empty.
        RecordingSystem system;
        system.refused = c.refused;
        SystemSettingsRouter::openQuickLookExtensionSettings("Orvalis", system.environment(c.version));
        EXPECT_EQ(system.opened, c.opened);
    }
}

TEST(SystemSettingsRouterTest, AnApplicationPathWithSpacesIsPercentEncoded) {
    RecordingSystem system;
    Environment environment = system.environment(26);
    environment.bundlePath = "/Applications/My Apps/Orvalis.app";
    SystemSettingsRouter::openQuickLookExtensionSettings("Orvalis", environment);
    ASSERT_EQ(system.opened.size(), 1u);
    // The space in the bundle path is encoded as %20.
    EXPECT_EQ(system.opened[0], std::string(kPaneAddress) + "?applicationPath=/Applications/My%20Apps/Orvalis.app");

    // Without a bundle path, the path comes from the display name, then the name, then the
    // name that the caller gives.
    environment.bundlePath.clear();
    environment.bundleName = "Named";
    // With only a bundle name set, the path is that name under /Applications with .app appended.
    EXPECT_EQ(SystemSettingsRouter::applicationPathSettingsURL("Orvalis", environment)->absoluteString(),
              std::string(kPaneAddress) + "?applicationPath=/Applications/Named.app");
    // A display name, once set, takes precedence over the name, and its space is encoded as well.
    environment.bundleDisplayName = "Shown Name";
    EXPECT_EQ(SystemSettingsRouter::applicationPathSettingsURL("Orvalis", environment)->absoluteString(),
              std::string(kPaneAddress) + "?applicationPath=/Applications/Shown%20Name.app");
    environment.bundleDisplayName.reset();
    environment.bundleName.reset();
    // With neither bundle name and an empty name from the caller, no URL is built.
    EXPECT_EQ(SystemSettingsRouter::applicationPathSettingsURL("", environment), std::nullopt);
}

// Version 12 reveals the pane through revealPane with a property-list parameter naming the action
// and protocol, and opens nothing; version 11 with a nonzero reveal status opens the System
// Preferences app, trying the reveal first only when the pane file exists.
TEST(SystemSettingsRouterTest, OlderSystemsRevealThePaneOrOpenThePreferences) {
    {
        RecordingSystem system;
        SystemSettingsRouter::openQuickLookExtensionSettings("Orvalis", system.environment(12));
        ASSERT_EQ(system.revealed.size(), 1u);
        EXPECT_NE(system.revealed[0].find("/System/Library/PreferencePanes/Extensions.prefPane|"), std::string::npos);
        EXPECT_NE(system.revealed[0].find("<key>action</key>\n\t<string>revealExtensionPoint</string>"), std::string::npos);
        EXPECT_NE(system.revealed[0].find("<key>protocol</key>\n\t<string>com.apple.quicklook.preview</string>"),
                  std::string::npos);
        EXPECT_TRUE(system.opened.empty());
    }
    for (const bool paneExists : {false, true}) {
        RecordingSystem system;
        system.paneExists = paneExists;
        system.revealStatus = -10814;
        SystemSettingsRouter::openQuickLookExtensionSettings("Orvalis", system.environment(11));
        EXPECT_EQ(system.revealed.size(), paneExists ? 1u : 0u);
        EXPECT_EQ(system.opened, std::vector<std::string>{"/System/Applications/System Preferences.app"});
    }
}

TEST(SystemSettingsRouterTest, HereItShowsTheFolderOfTheInstalledThumbnailer) {
    RecordingSystem system;
    // With no version, the router opens the thumbnailer folder from the environment, as a file URL
    // recorded by its path.
    SystemSettingsRouter::openQuickLookExtensionSettings("Orvalis", system.environment(std::nullopt));
    EXPECT_EQ(system.opened, std::vector<std::string>{"/usr/local/share/thumbnailers"});
}

// For each version, the "nothing to enable" text appears only when there is no version; the
// introduction mentions "enabled" exactly when there is something to enable, and the button title
// follows the same split.
TEST(SystemSettingsRouterTest, TheGuidesTextsAndButtonAgreeWithTheInstruction) {
    RecordingSystem system;
    for (const std::optional<int> version : {std::optional<int>(), std::optional<int>(11), std::optional<int>(14),
                                             std::optional<int>(26)}) {
        SCOPED_TRACE(version.value_or(0));
        const Environment environment = system.environment(version);
        const bool nothingToEnable =
            SystemSettingsRouter::quickLookExtensionInstruction("Orvalis", environment).find("nothing to enable") !=
            std::string::npos;
        EXPECT_EQ(nothingToEnable, !version);
        EXPECT_EQ(SystemSettingsRouter::extensionListIntroduction(environment).find("enabled") == std::string::npos,
                  nothingToEnable);
        EXPECT_EQ(SystemSettingsRouter::extensionSettingsButtonTitle(environment),
                  nothingToEnable ? "Show Thumbnailer Folder" : "Open Extension Settings");
    }
}

}  // namespace
}  // namespace orvalis
