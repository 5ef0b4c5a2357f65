#pragma once
// Counts successful model previews per application version in the standard user defaults
// and raises a pending rating request on the 10th, 25th, 40th ... preview. The request
// stays pending until it is cleared or the version changes. Callable from any thread; it
// takes no lock of its own, so counts from two threads at once may coincide.

#include <string_view>

namespace orvalis::ModelRatingPromptStore {

inline constexpr std::string_view versionKey = "modelRatingPromptVersion";
inline constexpr std::string_view countKey = "modelRatingPromptSuccessfulPreviewCount";
inline constexpr std::string_view pendingKey = "modelRatingPromptPendingRequest";

// Counts one preview; true when a rating request is pending afterwards. Without an
// application version (no non-empty "CFBundleShortVersionString") nothing is counted and
// the answer is false.
bool recordSuccessfulPreview();
void clearPendingRequest();

}  // namespace orvalis::ModelRatingPromptStore
