#pragma once
// The Quick Look choices shared by the application and its extensions through the
// application group's defaults suite: the card window's width, the 3MF preview style and
// the 3MF thumbnail mode, plus the card window sizes. Nothing is kept in memory: each
// read and write opens the suite anew. An unavailable suite reads as the defaults and
// ignores writes. Callable from any thread.

#include <cstdint>
#include <string_view>

#include "common-core/QuickLook3MFPreviewStyle.h"
#include "common-core/QuickLookInitialWindowMode.h"
#include "common-core/Thumbnail3MFMode.h"
#include "platform/foundation/Size.h"

namespace orvalis::QuickLookWindowPreferenceStore {

inline constexpr std::string_view suiteName = "group.com.velmorrow.Kestrada";
inline constexpr std::string_view initialWindowModeKey = "quickLookInitialWindowMode";
inline constexpr std::string_view quickLook3MFPreviewStyleKey = "quickLook3MFPreviewStyle";
inline constexpr std::string_view thumbnail3MFModeKey = "thumbnail3MFMode";

inline constexpr double defaultWindowWidth = 430;

inline constexpr Size wideWindowSize{845, 620};

// Exactly "defaultWidth" reads as `defaultWidth`; anything else, or nothing, as `wide`.
QuickLookInitialWindowMode initialWindowMode();
void setInitialWindowMode(QuickLookInitialWindowMode mode);

// Exactly "scene" reads as `scene`; anything else, or nothing, as `card`.
QuickLook3MFPreviewStyle quickLook3MFPreviewStyle();
void setQuickLook3MFPreviewStyle(QuickLook3MFPreviewStyle style);

// Exactly "engineUnified" reads as `engineUnified`; anything else, or nothing, as
// `filePreferred`.
Thumbnail3MFMode thumbnail3MFMode();
void setThumbnail3MFMode(Thumbnail3MFMode mode);

// Fewer than 3 cards (zero and negative counts included) or the single-column mode:
// 430 wide and `height` high; otherwise the wide window, 845 × 620.
Size windowSize(QuickLookInitialWindowMode mode, std::int64_t cardCount, double height);

}  // namespace orvalis::QuickLookWindowPreferenceStore
