#pragma once
// Counts Quick Look card previews per application version in the standard user defaults
// and answers that a rating prompt is due on the 10th, 25th, 40th ... preview unless the
// user switched the prompt off (a switch kept in the application group's suite, shared
// with the extensions). Callable from any thread: counting is serialised by
// `counterLock`.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvalis::QuickLookRatingPromptStore {

inline constexpr std::string_view versionKey = "quickLookRatingPromptVersion";
inline constexpr std::string_view countKey = "quickLookRatingPromptCardPreviewCount";
inline constexpr std::string_view disabledKey = "quickLookRatingPromptDisabled";

// "CFBundleShortVersionString" when it is non-empty, else "CFBundleVersion" when it is
// non-empty, else none.
std::optional<std::string> currentAppVersion();

// Counts one card preview; true when the prompt should be shown now. The count goes on
// while the prompt is switched off. Without an application version nothing is counted
// and the answer is false.
bool recordCardPreview();

// The switch; an unavailable suite reads as false and ignores writes.
bool isPromptDisabled();
void setPromptDisabled(bool disabled);

// The process-wide lock held by `recordCardPreview` from reading the switch to storing
// the new count.
std::mutex& counterLock();

}  // namespace orvalis::QuickLookRatingPromptStore
