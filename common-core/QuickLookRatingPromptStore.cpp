/*
 * Counts card previews per application version in the standard user defaults under a process-wide
 * lock, while the off switch is read from the suite named by QuickLookWindowPreferenceStore.
 */
#include "common-core/QuickLookRatingPromptStore.h"

#include "common-core/QuickLookWindowPreferenceStore.h"
#include "common-core/RatingPromptTrigger.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis::QuickLookRatingPromptStore {

std::optional<std::string> currentAppVersion() {
    const Bundle& bundle = Bundle::main();
    // The short version wins; e.g. an empty short version with build "42" gives "42".
    for (const std::string_view key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        auto version = bundle.infoString(key);
        if (version && !version->empty()) return version;
    }
    return std::nullopt;
}

std::mutex& counterLock() {
    static std::mutex lock;
    return lock;
}

bool recordCardPreview() {
    const auto version = currentAppVersion();
    if (!version) return false;
    // The version is looked up before the lock; the read, increment and write of the count are
    // serialised so two threads cannot store the same count.
    std::lock_guard guard(counterLock());
    const bool disabled = isPromptDisabled();
    auto& defaults = UserDefaults::standard();
    if (defaults.stringForKey(versionKey) != version) {
        defaults.setString(versionKey, *version);
        defaults.setInteger(countKey, 0);
    }
    const std::int64_t count = defaults.integerForKey(countKey) + 1;
    defaults.setInteger(countKey, count);
    // The switch was read before the count changed, so a change to it during this call does not
    // alter the answer.
    return !disabled && ratingPromptTriggers(count);
}

bool isPromptDisabled() {
    const auto suite = UserDefaults::suite(QuickLookWindowPreferenceStore::suiteName);
    return suite && suite->boolForKey(disabledKey);
}

void setPromptDisabled(bool disabled) {
    if (const auto suite = UserDefaults::suite(QuickLookWindowPreferenceStore::suiteName))
        suite->setBool(disabledKey, disabled);
}

}  // namespace orvalis::QuickLookRatingPromptStore
