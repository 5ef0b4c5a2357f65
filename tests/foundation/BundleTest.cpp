/*
 * Tests Bundle against real folders made in a temporary directory. Each test writes an Info.plist
 * (XML or binary) and resource files, builds a Bundle on the folder path, and checks what it
 * reports. Information lookups give an empty optional when the dictionary is missing, damaged or
 * not a dictionary, or when the value is not text. Resources are found only directly inside
 * Resources. Localized strings come from an .lproj table chosen by the language environment
 * variables. The main bundle is a process-wide instance whose path a test can change.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// XML dictionary reused by several tests; CFBundleVersion is an integer so that the text lookup
// has a non-string value to reject.
const char* kXmlInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.velmorrow.Orvalis.OrvalisExtension</string>
  <key>CFBundleDisplayName</key><string>Orvalis Preview</string>
  <key>CFBundleVersion</key><integer>3</integer>
</dict>
</plist>
)";

TEST(BundleTest, ReadsAnXmlInformationDictionary) {
    test::TempDir temp;
    temp.write("OrvalisExtension.appex/Info.plist", kXmlInfo);
    const Bundle bundle(temp.str() + "/OrvalisExtension.appex");
    EXPECT_EQ(bundle.identifier(), "com.velmorrow.Orvalis.OrvalisExtension");
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Orvalis Preview");
    EXPECT_FALSE(bundle.infoString("CFBundleVersion"));  // not text
    EXPECT_FALSE(bundle.infoString("Missing"));
    EXPECT_TRUE(bundle.isExtension());
    EXPECT_EQ(bundle.bundleURL().path(), temp.str() + "/OrvalisExtension.appex");
    EXPECT_EQ(bundle.bundleURL().pathExtension(), "appex");
}

TEST(BundleTest, ReadsABinaryInformationDictionary) {
    test::TempDir temp;
    // The binary encoding is produced in memory, then the folder and file are written before the
    // Bundle is built, so the bundle's information comes from the binary form rather than XML.
    auto bytes = encodeBinaryPropertyList(PropertyList(PropertyList::Dictionary{
        {"CFBundleIdentifier", PropertyList::fromString("com.velmorrow.Orvalis")},
        {"CFBundleShortVersionString", PropertyList::fromString("1.0")}}));
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(createDirectories(temp.str() + "/Orvalis.app"));
    ASSERT_TRUE(writeFileAtomically(temp.str() + "/Orvalis.app/Info.plist", *bytes, 0644));
    const Bundle bundle(temp.str() + "/Orvalis.app");
    EXPECT_EQ(bundle.identifier(), "com.velmorrow.Orvalis");
    EXPECT_EQ(bundle.infoString("CFBundleShortVersionString"), "1.0");
    EXPECT_FALSE(bundle.isExtension());
}

TEST(BundleTest, AMissingOrDamagedInformationDictionaryGivesNoInformation) {
    test::TempDir temp;
    temp.write("Bare.app/Resources/icon.png", "png");
    temp.write("Damaged.app/Info.plist", "<plist><dict><key>CFBundleIdentifier");
    temp.write("Listed.app/Info.plist", "<plist><array><string>x</string></array></plist>");
    // Four failure shapes: no Info.plist, truncated XML, a plist whose root is an array, and a
    // folder that does not exist; each must give no identifier.
    for (const char* name : {"Bare.app", "Damaged.app", "Listed.app", "Absent.app"}) {
        SCOPED_TRACE(name);
        const Bundle bundle(temp.str() + "/" + name);
        EXPECT_FALSE(bundle.identifier());
    }
    // Missing information does not stop resource lookup: Bare.app still finds its icon.
    EXPECT_TRUE(Bundle(temp.str() + "/Bare.app").urlForResource("icon", "png"));
}

TEST(BundleTest, FindsResourcesOnlyInsideResources) {
    test::TempDir temp;
    temp.write("T.appex/Info.plist", kXmlInfo);
    temp.write("T.appex/Resources/fgltficon.png", "png");
    temp.write("T.appex/Resources/Sub/inner.png", "png");
    temp.write("secret.png", "png");
    const Bundle bundle(temp.str() + "/T.appex");
    auto icon = bundle.urlForResource("fgltficon", "png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->path(), temp.str() + "/T.appex/Resources/fgltficon.png");
    EXPECT_FALSE(bundle.urlForResource("fgltficon", "jpg"));
    EXPECT_FALSE(bundle.urlForResource("missing", "png"));
    EXPECT_FALSE(bundle.urlForResource("Sub", ""));              // a folder is no resource
    EXPECT_FALSE(bundle.urlForResource("../../secret", "png"));  // no way out of Resources
    // The file exists, yet a subfolder path is refused, so names resolve only directly inside
    // Resources.
    EXPECT_FALSE(bundle.urlForResource("Sub/inner", "png"));
}

TEST(BundleTest, TheMainBundleCanBePointedElsewhere) {
    test::TempDir temp;
    temp.write("X.appex/Info.plist", kXmlInfo);
    Bundle::setMainBundlePath(temp.str() + "/X.appex");
    // Held by reference across the reset below; the final check requires that setMainBundlePath
    // leave this earlier instance usable.
    const Bundle& main = Bundle::main();
    EXPECT_TRUE(main.isExtension());
    EXPECT_EQ(main.identifier(), "com.velmorrow.Orvalis.OrvalisExtension");
    // An empty path gives a main bundle with an empty URL, no identifier and no extension flag.
    Bundle::setMainBundlePath("");
    EXPECT_FALSE(Bundle::main().identifier());
    EXPECT_FALSE(Bundle::main().isExtension());
    EXPECT_TRUE(Bundle::main().bundleURL().empty());
    // The reference handed out before stays valid.
    EXPECT_TRUE(main.isExtension());
}

// Clears every language setting and sets the given ones for the test's duration.
struct LanguageEnvironment {
    // Every variable is set, empty ones included, so values from the surrounding environment
    // cannot take part in the language lookup.
    explicit LanguageEnvironment(const char* language, const char* lcAll = "", const char* lcMessages = "",
                                 const char* lang = "")
        : language_("LANGUAGE", language), lcAll_("LC_ALL", lcAll), lcMessages_("LC_MESSAGES", lcMessages),
          lang_("LANG", lang) {}
    test::ScopedEnv language_, lcAll_, lcMessages_, lang_;
};

TEST(BundleTest, LocalizedStringsComeFromTheUsersLanguageTable) {
    test::TempDir temp;
    const char* table = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>Animations</key><string>动画</string>
  <key>Number</key><integer>4</integer>
</dict></plist>
)";
    temp.write("X.appex/Resources/zh-Hans.lproj/Localizable.plist", table);
    // A German table that is not a property list, so de_DE falls back to the default string
    // instead of failing.
    temp.write("X.appex/Resources/de.lproj/Localizable.plist", "not a property list");
    const Bundle bundle(temp.str() + "/X.appex");
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lang;
        const char* key;
        const char* expected;
    };
    // LC_MESSAGES stays empty in every case, so only LANGUAGE, LC_ALL and LANG decide the
    // language.
    const Case cases[] = {
        {"", "", "zh_CN.UTF-8", "Animations", "动画"},          // region falls back to the script
        {"zh_CN:en", "", "C", "Animations", "动画"},            // LANGUAGE comes first
        {"", "zh_SG.UTF-8", "de_DE.UTF-8", "Animations", "动画"},  // LC_ALL before LANG
        {"", "", "zh_CN.UTF-8", "Missing", "English"},          // absent key
        {"", "", "zh_CN.UTF-8", "Number", "English"},           // not text
        {"", "", "de_DE.UTF-8", "Animations", "English"},       // damaged table
        {"", "", "fr_FR.UTF-8", "Animations", "English"},       // no table
        {"", "", "C", "Animations", "English"},
        {"", "", "", "Animations", "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + "|" + c.lcAll + "|" + c.lang + "|" + c.key);
        LanguageEnvironment environment(c.language, c.lcAll, "", c.lang);
        // "English" is the value handed back whenever no table entry is text.
        EXPECT_EQ(bundle.localizedString(c.key, "English"), c.expected);
    }
    LanguageEnvironment chinese("", "", "", "zh_CN.UTF-8");
    // A Bundle with an empty path has no tables, so even with Chinese selected the default comes
    // back.
    EXPECT_EQ(Bundle(std::string()).localizedString("Animations", "Animations"), "Animations");
}

TEST(BundleTest, PreferredLocalizationsGoFromTheMostToTheLeastSpecific) {
    {
        LanguageEnvironment environment("", "", "", "zh_TW.UTF-8@variant");
        // From zh_TW.UTF-8@variant the encoding and modifier are dropped, giving zh_TW, then the
        // hyphenated zh-TW, then the script zh-Hant, then the bare language zh.
        EXPECT_EQ(Bundle::preferredLocalizations(), (std::vector<std::string>{"zh_TW", "zh-TW", "zh-Hant", "zh"}));
    }
    {
        LanguageEnvironment environment("", "", "de", "en_US.UTF-8");  // LC_MESSAGES before LANG
        // LC_MESSAGES outranks LANG, and a bare "de" has no region or script to expand, so one
        // entry remains.
        EXPECT_EQ(Bundle::preferredLocalizations(), (std::vector<std::string>{"de"}));
    }
    {
        LanguageEnvironment environment("", "POSIX", "", "de_DE");
        // POSIX set in LC_ALL hides LANG=de_DE, and a POSIX locale names no language, so the list
        // is empty.
        EXPECT_TRUE(Bundle::preferredLocalizations().empty());
    }
}

}  // namespace
}  // namespace orvalis
