/*
 * Checks the preference store of the preview window. It covers three text-backed enumerations with
 * their raw texts and JSON coding, their reading and writing in a shared user-defaults suite named
 * by the store, and the window size chosen from mode, card count and height. A read falls back to
 * a default whenever the suite is refused, the key is absent, the value is not text or the text
 * matches no case exactly. The fixture clears the three keys around each test and restores the
 * default test bundle, because one test swaps it.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "CommonCoreTestEnvironment.h"
#include "common-core/QuickLookWindowPreferenceStore.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis {
namespace {

namespace Store = QuickLookWindowPreferenceStore;

// Each enumeration: raw texts in case order, construction, JSON coding and hashing.
template <class E>
void checkTextEnum(const std::vector<std::pair<E, std::string>>& expected) {
    // allCases must list the cases in the given order, so index i pairs with expected[i].
    const auto all = allCases<E>();
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [value, raw] = expected[i];
        SCOPED_TRACE(raw);
        EXPECT_EQ(all[i], value);
        EXPECT_EQ(rawValue(value), raw);
        EXPECT_EQ(fromRawValue<E>(raw), value);
        EXPECT_EQ(encodeJSON(value), "\"" + raw + "\"");
        EXPECT_EQ(decodeJSON<E>(encodeJSON(value)), value);
        // Whitespace around the JSON string is accepted, but the text inside it must match
        // exactly.
        EXPECT_EQ(decodeJSON<E>(" \"" + raw + "\"\n"), value);
        // Hashing a value must give the same result as hashing its raw text as a string_view.
        EXPECT_EQ(std::hash<E>{}(value), std::hash<std::string_view>{}(raw));
        std::string upper = raw;
        // Upper-casing the first letter, as in wide to Wide, must make the text unknown, so
        // matching is case-sensitive both raw and in JSON.
        upper[0] = static_cast<char>(std::toupper(upper[0]));
        EXPECT_EQ(fromRawValue<E>(upper), std::nullopt);
        EXPECT_EQ(decodeJSON<E>("\"" + upper + "\""), std::nullopt);
    }
    // The empty text, an unknown word, a JSON array, a number, null and an unterminated string
    // must each yield no case, raw or decoded.
    for (const char* bad : {"", "other", "[\"x\"]", "1", "null", "\"unterminated"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(fromRawValue<E>(bad), std::nullopt);
        EXPECT_EQ(decodeJSON<E>(bad), std::nullopt);
    }
}

TEST(QuickLookEnumerationsTest, RawTextsCasesAndJSON) {
    checkTextEnum<QuickLookInitialWindowMode>(
        {{QuickLookInitialWindowMode::defaultWidth, "defaultWidth"}, {QuickLookInitialWindowMode::wide, "wide"}});
    checkTextEnum<QuickLook3MFPreviewStyle>(
        {{QuickLook3MFPreviewStyle::card, "card"}, {QuickLook3MFPreviewStyle::scene, "scene"}});
    checkTextEnum<Thumbnail3MFMode>(
        {{Thumbnail3MFMode::filePreferred, "filePreferred"}, {Thumbnail3MFMode::engineUnified, "engineUnified"}});
}

class QuickLookWindowPreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        test::useDefaultTestBundle();
        clear();
    }
    // Removes only the three store keys from the suite and leaves anything else stored there.
    static void clear() {
        auto suite = UserDefaults::suite(Store::suiteName);
        ASSERT_TRUE(suite);
        for (auto key : {Store::initialWindowModeKey, Store::quickLook3MFPreviewStyleKey, Store::thumbnail3MFModeKey})
            suite->removeObject(key);
    }
    static void storeText(std::string_view key, std::string_view text) {
        UserDefaults::suite(Store::suiteName)->setString(key, text);
    }
};

TEST_F(QuickLookWindowPreferenceStoreTest, FreshSuiteReadsTheDefaults) {
    EXPECT_EQ(Store::initialWindowMode(), QuickLookInitialWindowMode::wide);
    EXPECT_EQ(Store::quickLook3MFPreviewStyle(), QuickLook3MFPreviewStyle::card);
    EXPECT_EQ(Store::thumbnail3MFMode(), Thumbnail3MFMode::filePreferred);
}

TEST_F(QuickLookWindowPreferenceStoreTest, StoredTextsMapAsymmetrically) {
    struct Case {
        std::string_view key;
        std::string text;
        std::function<std::string()> read;
        std::string expected;
    };
    // Each reader turns the value read back into raw text, so one table can cover all three
    // enumerations.
    const auto mode = [] { return std::string(rawValue(Store::initialWindowMode())); };
    const auto style = [] { return std::string(rawValue(Store::quickLook3MFPreviewStyle())); };
    const auto thumbnail = [] { return std::string(rawValue(Store::thumbnail3MFMode())); };
    // Only exact raw texts map to their case. A different casing, a trailing space or an empty
    // text reads as the default: wide, card or filePreferred.
    const Case cases[] = {
        {Store::initialWindowModeKey, "defaultWidth", mode, "defaultWidth"},
        {Store::initialWindowModeKey, "wide", mode, "wide"},
        {Store::initialWindowModeKey, "DefaultWidth", mode, "wide"},
        {Store::initialWindowModeKey, "defaultwidth", mode, "wide"},
        {Store::initialWindowModeKey, "", mode, "wide"},
        {Store::quickLook3MFPreviewStyleKey, "scene", style, "scene"},
        {Store::quickLook3MFPreviewStyleKey, "card", style, "card"},
        {Store::quickLook3MFPreviewStyleKey, "Scene", style, "card"},
        {Store::quickLook3MFPreviewStyleKey, "scene ", style, "card"},
        {Store::thumbnail3MFModeKey, "engineUnified", thumbnail, "engineUnified"},
        {Store::thumbnail3MFModeKey, "filePreferred", thumbnail, "filePreferred"},
        {Store::thumbnail3MFModeKey, "EngineUnified", thumbnail, "filePreferred"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.text + "\"");
        storeText(c.key, c.text);
        EXPECT_EQ(c.read(), c.expected);
    }
    // A value of another type is no text: the fallback.
    UserDefaults::suite(Store::suiteName)->setInteger(Store::initialWindowModeKey, 1);
    EXPECT_EQ(Store::initialWindowMode(), QuickLookInitialWindowMode::wide);
}

TEST_F(QuickLookWindowPreferenceStoreTest, SettersStoreTheRawTextInTheGroupSuite) {
    Store::setInitialWindowMode(QuickLookInitialWindowMode::defaultWidth);
    EXPECT_EQ(Store::initialWindowMode(), QuickLookInitialWindowMode::defaultWidth);
    // A second read returns the same value, so reading does not consume or reset the stored text.
    EXPECT_EQ(Store::initialWindowMode(), QuickLookInitialWindowMode::defaultWidth);
    Store::setQuickLook3MFPreviewStyle(QuickLook3MFPreviewStyle::scene);
    Store::setThumbnail3MFMode(Thumbnail3MFMode::engineUnified);

    // Any reader of the group's suite sees the raw texts; the standard defaults hold none.
    const UserDefaults other{std::string(Store::suiteName)};
    EXPECT_EQ(other.stringForKey(Store::initialWindowModeKey), "defaultWidth");
    EXPECT_EQ(other.stringForKey(Store::quickLook3MFPreviewStyleKey), "scene");
    EXPECT_EQ(other.stringForKey(Store::thumbnail3MFModeKey), "engineUnified");
    // The setters leave the standard defaults without the key, so the value lives only in the
    // group's suite.
    EXPECT_FALSE(UserDefaults::standard().hasKey(Store::initialWindowModeKey));

    Store::setInitialWindowMode(QuickLookInitialWindowMode::wide);
    EXPECT_EQ(Store::initialWindowMode(), QuickLookInitialWindowMode::wide);
    EXPECT_EQ(other.stringForKey(Store::initialWindowModeKey), "wide");
}

TEST_F(QuickLookWindowPreferenceStoreTest, UnavailableSuiteReadsDefaultsAndIgnoresWrites) {
    storeText(Store::initialWindowModeKey, "defaultWidth");
    storeText(Store::quickLook3MFPreviewStyleKey, "scene");
    // The platform refuses a suite named after the application's own identifier.
    test::useTestBundle({{"CFBundleIdentifier", std::string(Store::suiteName)}});
    // While the suite is refused, reads give the defaults even though defaultWidth and scene are
    // stored. The write of engineUnified is dropped.
    ASSERT_EQ(UserDefaults::suite(Store::suiteName), nullptr);
    EXPECT_EQ(Store::initialWindowMode(), QuickLookInitialWindowMode::wide);
    EXPECT_EQ(Store::quickLook3MFPreviewStyle(), QuickLook3MFPreviewStyle::card);
    Store::setThumbnail3MFMode(Thumbnail3MFMode::engineUnified);
    EXPECT_EQ(Store::thumbnail3MFMode(), Thumbnail3MFMode::filePreferred);

    // Back on the default bundle the suite is reachable again. The stored defaultWidth shows once
    // more, and the dropped write has left filePreferred.
    test::useDefaultTestBundle();
    EXPECT_EQ(Store::initialWindowMode(), QuickLookInitialWindowMode::defaultWidth);
    EXPECT_EQ(Store::thumbnail3MFMode(), Thumbnail3MFMode::filePreferred);
}

TEST(QuickLookWindowSizeTest, CardCountAndModeDecideTheSize) {
    struct Case {
        QuickLookInitialWindowMode mode;
        std::int64_t cards;
        double height;
        Size expected;
    };
    const auto wide = QuickLookInitialWindowMode::wide;
    const auto single = QuickLookInitialWindowMode::defaultWidth;
    // Only wide mode with three or more cards, here 3 and 1000, gives the fixed 845 by 620 size,
    // whatever the height. Every other case is 430 wide with the given height, including zero or
    // negative counts and any count in defaultWidth mode.
    const Case cases[] = {
        {wide, 2, 500, {430, 500}},   {wide, 3, 500, {845, 620}},     {single, 10, 500, {430, 500}},
        {wide, 0, 321.5, {430, 321.5}}, {wide, -5, 500, {430, 500}},  {single, 2, 500, {430, 500}},
        {wide, 1000, 10, {845, 620}},  {single, 3, 0, {430, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.mode)) + " " + std::to_string(c.cards));
        EXPECT_EQ(Store::windowSize(c.mode, c.cards, c.height), c.expected);
    }
    EXPECT_EQ(Store::defaultWindowWidth, 430);
    EXPECT_EQ(Store::wideWindowSize, (Size{845, 620}));
}

}  // namespace
}  // namespace orvalis
