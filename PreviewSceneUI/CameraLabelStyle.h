#pragma once
// The captions of the orientation buttons, stored as text under the user setting
// "cameraLabelStyle". Plain values; thread-safe.

#include <array>
#include <optional>
#include <string_view>

#include "scene-core/ViewOrientation.h"

namespace orvalis {

class UserDefaults;

enum class CameraLabelStyle { xyz, english, chinese };

inline constexpr std::array<CameraLabelStyle, 3> allCameraLabelStyles{
    CameraLabelStyle::xyz, CameraLabelStyle::english, CameraLabelStyle::chinese};
inline constexpr std::string_view cameraLabelStyleKey = "cameraLabelStyle";

// "XYZ", "English" or "Chinese"; also the style's identifier.
std::string_view rawValue(CameraLabelStyle style);
// The style whose text equals `text` exactly (letter case and blanks count); none otherwise.
std::optional<CameraLabelStyle> cameraLabelStyle(std::string_view text);
// The style that "cameraLabelStyle" of `defaults` selects now: `xyz` when the key is
// missing or holds any other text. Reads the setting anew on every call.
CameraLabelStyle currentCameraLabelStyle(const UserDefaults& defaults);

// The caption of a view direction's button under `style` (UTF-8): "-Y" / "F" / "前", ...
std::string_view orientationCaption(ViewOrientation orientation, CameraLabelStyle style);

}  // namespace orvalis
