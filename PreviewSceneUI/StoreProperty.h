#pragma once
// Which published property of a store a change notice is about. Plain value; thread-safe.

namespace orvalis {

enum class StoreProperty {
    currentFileURL,
    scene,
    loadState,
    isOrthographic,
    lightIntensity,
    pendingCameraAction,
    isWireframeEnabled,
    other,  // a property that the concrete store publishes besides the interface's
};

}  // namespace orvalis
