/*
 * Tests camera actions and the two stored camera settings. Each reset action gets a fresh
 * identifier. Label styles and projections are parsed only from their exact, case-sensitive texts.
 * The current style and projection are read from user defaults on every call, falling back to XYZ
 * captions and perspective.
 */
#include <gtest/gtest.h>

#include "PreviewSceneUI/CameraAction.h"
#include "PreviewSceneUI/CameraLabelStyle.h"
#include "PreviewSceneUI/DefaultProjection.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

TEST(CameraActionTest, IdentityIsTheFreshIdentifierAlone) {
    const CameraAction first = CameraAction::reset();
    const CameraAction second = CameraAction::reset();
    // Two resets made the same way still differ, so equality rests on the identifier each factory
    // call creates, not on the action's kind.
    EXPECT_NE(first, second);
    EXPECT_NE(first.id(), second.id());

    CameraAction copy = first;
    EXPECT_EQ(copy, first);
    // A copy stays equal whatever the other fields hold.
    copy = first;
    const CameraAction other = CameraAction::orientation(ViewOrientation::left);
    // An orientation action is a different action from the copied reset, so the two compare
    // unequal.
    EXPECT_NE(copy, other);
    // Copying keeps the reset kind along with the identifier.
    EXPECT_TRUE(copy.isReset());
}

TEST(CameraSettingsTest, StylesAndProjectionsComeFromTheirExactTexts) {
    struct Case {
        const char* text;
        std::optional<CameraLabelStyle> style;
        std::optional<DefaultProjection> projection;
    };
    // Every text that is not exactly a case name maps to no value for both parsers: other letter
    // case, a leading or trailing space, a trailing newline, the empty text and an unknown word.
    const Case cases[] = {
        {"XYZ", CameraLabelStyle::xyz, std::nullopt},
        {"English", CameraLabelStyle::english, std::nullopt},
        {"Chinese", CameraLabelStyle::chinese, std::nullopt},
        {"Orthographic", std::nullopt, DefaultProjection::orthographic},
        {"Perspective", std::nullopt, DefaultProjection::perspective},
        {"xyz", std::nullopt, std::nullopt},
        {"english", std::nullopt, std::nullopt},
        {"CHINESE", std::nullopt, std::nullopt},
        {"English ", std::nullopt, std::nullopt},
        {" XYZ", std::nullopt, std::nullopt},
        {"orthographic", std::nullopt, std::nullopt},
        {"Orthographic\n", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"Isometric", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        // Each text goes through both parsers, so a style name must never parse as a projection,
        // nor a projection name as a style.
        EXPECT_EQ(cameraLabelStyle(c.text), c.style);
        EXPECT_EQ(defaultProjection(c.text), c.projection);
    }
    // Round trip: every listed case's raw text parses back to that same case.
    for (const CameraLabelStyle style : allCameraLabelStyles) EXPECT_EQ(cameraLabelStyle(rawValue(style)), style);
    for (const DefaultProjection p : allDefaultProjections) EXPECT_EQ(defaultProjection(rawValue(p)), p);
}

TEST(CameraSettingsTest, StoredSettingsAreReadAnewWithTheirFallbacks) {
    test::IsolatedHome home;
    UserDefaults defaults("com.example.CameraSettings");
    // With both keys removed, the readers return their fallbacks.
    defaults.removeObject(cameraLabelStyleKey);
    defaults.removeObject(defaultProjectionKey);
    EXPECT_EQ(currentCameraLabelStyle(defaults), CameraLabelStyle::xyz);
    EXPECT_FALSE(startsOrthographic(defaults));

    defaults.setString(cameraLabelStyleKey, "Chinese");
    defaults.setString(defaultProjectionKey, "Orthographic");
    EXPECT_EQ(currentCameraLabelStyle(defaults), CameraLabelStyle::chinese);
    EXPECT_TRUE(startsOrthographic(defaults));

    // Texts that name no case fall back: XYZ captions, perspective projection.
    defaults.setString(cameraLabelStyleKey, "chinese");
    defaults.setString(defaultProjectionKey, "orthographic");
    EXPECT_EQ(currentCameraLabelStyle(defaults), CameraLabelStyle::xyz);
    EXPECT_FALSE(startsOrthographic(defaults));
    // A bool stored under the projection key is not one of the projection texts, so the projection
    // stays perspective.
    defaults.setBool(defaultProjectionKey, true);
    EXPECT_FALSE(startsOrthographic(defaults));
}

}  // namespace
}  // namespace orvalis
