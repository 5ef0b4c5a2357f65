/*
 * Reads and writes three preview choices as raw texts in a named user-defaults suite and picks the
 * window size from the mode and card count. Each call opens the suite anew; a missing suite or
 * unknown text gives that setting's default.
 */
#include "common-core/QuickLookWindowPreferenceStore.h"

#include <optional>
#include <string>

#include "platform/foundation/UserDefaults.h"

namespace orvalis::QuickLookWindowPreferenceStore {
namespace {

std::optional<std::string> storedText(std::string_view key) {
    const auto suite = UserDefaults::suite(suiteName);
    if (!suite) return std::nullopt;
    return suite->stringForKey(key);
}

void store(std::string_view key, std::string_view text) {
    if (const auto suite = UserDefaults::suite(suiteName)) suite->setString(key, text);
}

}  // namespace

QuickLookInitialWindowMode initialWindowMode() {
    // Only the exact text "defaultWidth" selects it; absent, unavailable or any other text gives
    // wide.
    return storedText(initialWindowModeKey) == "defaultWidth" ? QuickLookInitialWindowMode::defaultWidth
                                                               : QuickLookInitialWindowMode::wide;
}

void setInitialWindowMode(QuickLookInitialWindowMode mode) { store(initialWindowModeKey, rawValue(mode)); }

QuickLook3MFPreviewStyle quickLook3MFPreviewStyle() {
    // Unlike the window mode, the fallback here is card; only "scene" selects the scene.
    return storedText(quickLook3MFPreviewStyleKey) == "scene" ? QuickLook3MFPreviewStyle::scene
                                                              : QuickLook3MFPreviewStyle::card;
}

void setQuickLook3MFPreviewStyle(QuickLook3MFPreviewStyle style) {
    store(quickLook3MFPreviewStyleKey, rawValue(style));
}

Thumbnail3MFMode thumbnail3MFMode() {
    // Only "engineUnified" selects it; anything else gives filePreferred.
    return storedText(thumbnail3MFModeKey) == "engineUnified" ? Thumbnail3MFMode::engineUnified
                                                              : Thumbnail3MFMode::filePreferred;
}

void setThumbnail3MFMode(Thumbnail3MFMode mode) { store(thumbnail3MFModeKey, rawValue(mode)); }

Size windowSize(QuickLookInitialWindowMode mode, std::int64_t cardCount, double height) {
    // Fewer than three cards keep the default width even in wide mode, e.g. 2 cards at height 500
    // give default width × 500; with three or more, wide mode ignores the height.
    if (cardCount < 3) return {defaultWindowWidth, height};
    if (mode == QuickLookInitialWindowMode::wide) return wideWindowSize;
    return {defaultWindowWidth, height};
}

}  // namespace orvalis::QuickLookWindowPreferenceStore
