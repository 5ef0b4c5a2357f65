/*
 * Checks that localizedDefault reads a bundle's per-language Localizable table. Under an English
 * locale, all three texts are the built-in English ones. Under German, the tool tip comes from the
 * de table, while a key missing from that table keeps its English text.
 */
#include "PreviewSceneUI/OpenWithApplicationMenuText.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

TEST(OpenWithApplicationMenuTextTest, EnglishTextsAndTheUsersTable) {
    test::TempDir temp;
    // The German table holds only the key the tool tip reads, so the other texts must come from
    // the English fallback.
    temp.write("Orvalis.app/Resources/de.lproj/Localizable.plist",
               R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>OPEN_WITH_OTHER_APP</key><string>In anderer App öffnen</string>
</dict></plist>
)");
    const Bundle bundle(temp.str() + "/Orvalis.app");
    // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG, so clearing them lets LANG alone
    // choose the language.
    test::ScopedEnv language("LANGUAGE", ""), all("LC_ALL", ""), messages("LC_MESSAGES", "");
    {
        test::ScopedEnv lang("LANG", "en_US.UTF-8");
        const auto text = OpenWithApplicationMenuText::localizedDefault(bundle);
        EXPECT_EQ(text.toolTip, "Open in Another App");
        EXPECT_EQ(text.failedTitle, "Couldn\xE2\x80\x99t Open File");          // U+2019
        EXPECT_EQ(text.chooseApplicationTitle, "Open with Other App\xE2\x80\xA6");  // U+2026
    }
    {
        test::ScopedEnv lang("LANG", "de_DE.UTF-8");
        const auto text = OpenWithApplicationMenuText::localizedDefault(bundle);
        EXPECT_EQ(text.toolTip, "In anderer App öffnen");
        EXPECT_EQ(text.failedTitle, "Couldn\xE2\x80\x99t Open File");  // not in the table: English
    }
}

}  // namespace
}  // namespace orvalis
