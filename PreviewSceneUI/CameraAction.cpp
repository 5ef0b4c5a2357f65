/*
 * Builds a camera action and gives it a new random identifier, so no two constructed actions
 * compare equal.
 */
#include "PreviewSceneUI/CameraAction.h"

namespace orvalis {

CameraAction::CameraAction(std::optional<ViewOrientation> orientation, bool isReset, bool isToggleOrthographic)
    : id_(Uuid::random()), orientation_(orientation), isReset_(isReset), isToggleOrthographic_(isToggleOrthographic) {}

}  // namespace orvalis
