#pragma once
// A camera request from the control bar to the scene view, carried through the store. Each
// action gets a fresh identifier when it is made, and equality compares that identifier
// alone: pressing the same button twice gives two different actions, while a copy of an
// action equals it. Plain value; thread-safe.

#include <optional>

#include "platform/foundation/Uuid.h"
#include "scene-core/ViewOrientation.h"

namespace orvalis {

class CameraAction {
public:
    CameraAction(std::optional<ViewOrientation> orientation, bool isReset, bool isToggleOrthographic);

    // The three kinds of action that stores publish.
    static CameraAction reset() { return CameraAction(std::nullopt, true, false); }
    static CameraAction toggleOrthographic() { return CameraAction(std::nullopt, false, true); }
    static CameraAction orientation(ViewOrientation o) { return CameraAction(o, false, false); }

    const Uuid& id() const { return id_; }
    // The direction asked for; none for a reset or a projection toggle.
    const std::optional<ViewOrientation>& orientation() const { return orientation_; }
    bool isReset() const { return isReset_; }
    bool isToggleOrthographic() const { return isToggleOrthographic_; }

    friend bool operator==(const CameraAction& a, const CameraAction& b) { return a.id_ == b.id_; }

private:
    Uuid id_;
    std::optional<ViewOrientation> orientation_;
    bool isReset_;
    bool isToggleOrthographic_;
};

}  // namespace orvalis
