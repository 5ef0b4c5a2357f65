#pragma once
// The three texts of the open-with menu: the button's tool tip and accessibility label, the
// failure alert's title, and the last item's (and the choose panel's) title. Plain value;
// thread-safe.

#include <string>

namespace orvalis {

class Bundle;

struct OpenWithApplicationMenuText {
    std::string toolTip;
    std::string failedTitle;
    std::string chooseApplicationTitle;

    // The texts of `bundle`'s table for the user's language ("OPEN_WITH_OTHER_APP",
    // "OPEN_WITH_FAILED_TITLE", "OPEN_WITH_CHOOSE_APP"), each else its English text.
    static OpenWithApplicationMenuText localizedDefault(const Bundle& bundle);
    // The same for the main bundle.
    static OpenWithApplicationMenuText localizedDefault();
};

}  // namespace orvalis
