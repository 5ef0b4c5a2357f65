#pragma once
// The viewer's one Settings window: two tabs, the guide (where the preview and thumbnail
// programs are enabled, folder authorization, thumbnail refresh) and About. Main thread only.

#include <QWidget>
#include <functional>

#include "platform/foundation/Error.h"

namespace orvalis {

// Shows the shared Settings window, making it when there is none (centred on `requester`,
// or on the screen without one), raising it otherwise. Esc closes it. The window holds one
// GltfSettingsRootView and room for a menu bar.
QWidget* showSettingsWindow(QWidget* requester = nullptr);

// Runs one thumbnail-cache refresh; `completion` may run on any thread.
using ThumbnailRefreshFunction = std::function<void(std::function<void(Status)> completion)>;
// Replaces the refresh (tests); an empty function restores the real one.
void setThumbnailRefreshFunctionForTesting(ThumbnailRefreshFunction refresh);

}  // namespace orvalis
