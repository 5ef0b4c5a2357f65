/*
 * Keeps a per-version preview count and a sticky pending flag in the standard user defaults;
 * recording updates both, clearing resets only the flag.
 */
#include "common-core/ModelRatingPromptStore.h"

#include <optional>
#include <string>

#include "common-core/RatingPromptTrigger.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis::ModelRatingPromptStore {
namespace {

std::optional<std::string> applicationVersion() {
    auto version = Bundle::main().infoString("CFBundleShortVersionString");
    if (!version || version->empty()) return std::nullopt;
    return version;
}

}  // namespace

bool recordSuccessfulPreview() {
    const auto version = applicationVersion();
    if (!version) return false;
    auto& defaults = UserDefaults::standard();
    // A stored version that is absent or differs restarts the count at zero and drops the earlier
    // version's pending flag.
    if (defaults.stringForKey(versionKey) != version) {
        defaults.setString(versionKey, *version);
        defaults.setInteger(countKey, 0);
        defaults.setBool(pendingKey, false);
    }
    const std::int64_t count = defaults.integerForKey(countKey) + 1;
    defaults.setInteger(countKey, count);
    if (ratingPromptTriggers(count)) defaults.setBool(pendingKey, true);
    // Returns the stored flag rather than the trigger result, so a request raised earlier stays
    // true on later previews.
    return defaults.boolForKey(pendingKey);
}

void clearPendingRequest() { UserDefaults::standard().setBool(pendingKey, false); }

}  // namespace orvalis::ModelRatingPromptStore
