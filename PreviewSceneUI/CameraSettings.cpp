// Text values of the two camera settings.
#include "PreviewSceneUI/CameraLabelStyle.h"
#include "PreviewSceneUI/DefaultProjection.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis {

std::string_view rawValue(CameraLabelStyle style) {
    switch (style) {
        case CameraLabelStyle::xyz: return "XYZ";
        case CameraLabelStyle::english: return "English";
        case CameraLabelStyle::chinese: return "Chinese";
    }
    return "XYZ";
}

std::optional<CameraLabelStyle> cameraLabelStyle(std::string_view text) {
    for (const CameraLabelStyle style : allCameraLabelStyles)
        if (rawValue(style) == text) return style;
    return std::nullopt;
}

CameraLabelStyle currentCameraLabelStyle(const UserDefaults& defaults) {
    const auto stored = defaults.stringForKey(cameraLabelStyleKey);
    return stored ? cameraLabelStyle(*stored).value_or(CameraLabelStyle::xyz) : CameraLabelStyle::xyz;
}

std::string_view rawValue(DefaultProjection projection) {
    switch (projection) {
        case DefaultProjection::perspective: return "Perspective";
        case DefaultProjection::orthographic: return "Orthographic";
    }
    return "Perspective";
}

std::optional<DefaultProjection> defaultProjection(std::string_view text) {
    for (const DefaultProjection projection : allDefaultProjections)
        if (rawValue(projection) == text) return projection;
    return std::nullopt;
}

bool startsOrthographic(const UserDefaults& defaults) {
    const auto stored = defaults.stringForKey(defaultProjectionKey);
    return stored && defaultProjection(*stored) == DefaultProjection::orthographic;
}

}  // namespace orvalis
