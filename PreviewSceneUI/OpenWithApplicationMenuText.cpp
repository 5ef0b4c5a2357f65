/*
 * Fills the open-with menu's three texts from a bundle's localized table, each key falling back to
 * its English text; the form without an argument uses the main bundle.
 */
#include "PreviewSceneUI/OpenWithApplicationMenuText.h"

#include "platform/foundation/Bundle.h"

namespace orvalis {

OpenWithApplicationMenuText OpenWithApplicationMenuText::localizedDefault(const Bundle& bundle) {
    // The braces follow member order (tool tip, failed title, choose title), so these three lines
    // must keep that order.
    return {bundle.localizedString("OPEN_WITH_OTHER_APP", "Open in Another App"),
            bundle.localizedString("OPEN_WITH_FAILED_TITLE", "Couldn\u2019t Open File"),
            bundle.localizedString("OPEN_WITH_CHOOSE_APP", "Open with Other App\u2026")};
}

OpenWithApplicationMenuText OpenWithApplicationMenuText::localizedDefault() { return localizedDefault(Bundle::main()); }

}  // namespace orvalis
