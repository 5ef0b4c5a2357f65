// Text values of the two camera settings.
#include "PreviewSceneUI/CameraLabelStyle.h"
#include "PreviewSceneUI/DefaultProjection.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis {

// A value outside the three enumerators falls through the switch and gets "XYZ", the text of the
// style used when nothing is stored.
std::string_view rawValue(CameraLabelStyle style) {
    switch (style) {
        case CameraLabelStyle::xyz: return "XYZ";
        case CameraLabelStyle::english: return "English";
        case CameraLabelStyle::chinese: return "Chinese";
    }
    return "XYZ";
}

std::string_view orientationCaption(ViewOrientation orientation, CameraLabelStyle style) {
    // The three tables hold the same six directions in the same order, so one index names the same
    // direction in each; index 0 gives "-Y" or "F".
    static constexpr std::string_view xyz[] = {"-Y", "+Y", "+Z", "-Z", "-X", "+X"};
    static constexpr std::string_view english[] = {"F", "Bk", "T", "B", "L", "R"};
    static constexpr std::string_view chinese[] = {"\u524D", "\u540E", "\u9876", "\u5E95", "\u5DE6", "\u53F3"};
    // Each table has six entries, so the orientation's underlying value must lie in 0 to 5, and
    // its enumerator order must match the tables' order.
    const auto index = static_cast<std::size_t>(orientation);
    switch (style) {
        case CameraLabelStyle::english: return english[index];
        case CameraLabelStyle::chinese: return chinese[index];
        // The xyz case breaks out to share the final return, which also serves any style value
        // outside the enum.
        case CameraLabelStyle::xyz: break;
    }
    return xyz[index];
}

// Linear search with exact comparison, so "xyz" or "XYZ " find nothing.
std::optional<CameraLabelStyle> cameraLabelStyle(std::string_view text) {
    for (const CameraLabelStyle style : allCameraLabelStyles)
        if (rawValue(style) == text) return style;
    return std::nullopt;
}

CameraLabelStyle currentCameraLabelStyle(const UserDefaults& defaults) {
    const auto stored = defaults.stringForKey(cameraLabelStyleKey);
    // A missing key and unknown text both collapse to xyz; for example, a stored "english" gives
    // xyz.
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
    // An empty optional compares unequal to orthographic, so a missing key or "orthographic" in
    // lower case both give false.
    return stored && defaultProjection(*stored) == DefaultProjection::orthographic;
}

}  // namespace orvalis
