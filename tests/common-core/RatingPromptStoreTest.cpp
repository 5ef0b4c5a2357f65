#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CommonCoreTestEnvironment.h"
#include "common-core/ModelRatingPromptStore.h"
#include "common-core/QuickLookRatingPromptStore.h"
#include "common-core/QuickLookWindowPreferenceStore.h"
#include "common-core/RatingPromptTrigger.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis {
namespace {

namespace ModelStore = ModelRatingPromptStore;
namespace CardStore = QuickLookRatingPromptStore;

TEST(RatingPromptTriggerTest, TriggersOnTenThenEveryFifteen) {
    struct Case {
        std::int64_t count;
        bool triggers;
    };
    const Case cases[] = {{-5, false}, {0, false}, {1, false},  {9, false},  {10, true},  {11, false},
                          {24, false}, {25, true}, {26, false}, {40, true},  {55, true},  {70, true},
                          {69, false}, {-20, false}, {1510, true}, {1509, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(ratingPromptTriggers(c.count), c.triggers);
    }
}

class RatingPromptStoreTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        test::useDefaultTestBundle();
        clear();
    }
    static void clear() {
        auto& defaults = UserDefaults::standard();
        for (auto key : {ModelStore::versionKey, ModelStore::countKey, ModelStore::pendingKey, CardStore::versionKey,
                         CardStore::countKey})
            defaults.removeObject(key);
        UserDefaults::suite(QuickLookWindowPreferenceStore::suiteName)->removeObject(CardStore::disabledKey);
    }
};

TEST_F(RatingPromptStoreTest, ModelRequestStaysPendingUntilCleared) {
    for (int call = 1; call <= 9; ++call) EXPECT_FALSE(ModelStore::recordSuccessfulPreview()) << "call " << call;
    EXPECT_TRUE(ModelStore::recordSuccessfulPreview()) << "call 10";
    EXPECT_TRUE(ModelStore::recordSuccessfulPreview()) << "call 11";
    EXPECT_TRUE(ModelStore::recordSuccessfulPreview()) << "call 12";
    ModelStore::clearPendingRequest();
    EXPECT_FALSE(UserDefaults::standard().boolForKey(ModelStore::pendingKey));
    for (int call = 13; call <= 24; ++call) EXPECT_FALSE(ModelStore::recordSuccessfulPreview()) << "call " << call;
    EXPECT_TRUE(ModelStore::recordSuccessfulPreview()) << "call 25";
    EXPECT_EQ(UserDefaults::standard().integerForKey(ModelStore::countKey), 25);
    EXPECT_EQ(UserDefaults::standard().stringForKey(ModelStore::versionKey), "1.0");
}

TEST_F(RatingPromptStoreTest, ClearingAfterTenGivesFalseUntilTwentyFive) {
    for (int call = 1; call <= 10; ++call) (void)ModelStore::recordSuccessfulPreview();
    ModelStore::clearPendingRequest();
    for (int call = 11; call <= 24; ++call) EXPECT_FALSE(ModelStore::recordSuccessfulPreview()) << "call " << call;
    EXPECT_TRUE(ModelStore::recordSuccessfulPreview()) << "call 25";
}

TEST_F(RatingPromptStoreTest, CardPromptIsDueOnTenTwentyFiveAndForty) {
    for (int call = 1; call <= 56; ++call) {
        const bool due = CardStore::recordCardPreview();
        EXPECT_EQ(due, call == 10 || call == 25 || call == 40 || call == 55) << "call " << call;
    }
    EXPECT_EQ(UserDefaults::standard().integerForKey(CardStore::countKey), 56);
}

TEST_F(RatingPromptStoreTest, SwitchedOffPromptStillCounts) {
    CardStore::setPromptDisabled(true);
    EXPECT_TRUE(CardStore::isPromptDisabled());
    EXPECT_TRUE(UserDefaults::suite(QuickLookWindowPreferenceStore::suiteName)->boolForKey(CardStore::disabledKey));
    for (int call = 1; call <= 25; ++call) EXPECT_FALSE(CardStore::recordCardPreview()) << "call " << call;
    CardStore::setPromptDisabled(false);
    for (int call = 26; call <= 39; ++call) EXPECT_FALSE(CardStore::recordCardPreview()) << "call " << call;
    EXPECT_TRUE(CardStore::recordCardPreview()) << "call 40";
}

TEST_F(RatingPromptStoreTest, UnavailableSuiteCountsThePromptAsOnAndIgnoresTheSwitch) {
    CardStore::setPromptDisabled(true);
    test::useTestBundle({{"CFBundleIdentifier", std::string(QuickLookWindowPreferenceStore::suiteName)},
                         {"CFBundleShortVersionString", "1.0"}});
    EXPECT_FALSE(CardStore::isPromptDisabled());
    CardStore::setPromptDisabled(true);
    for (int call = 1; call <= 9; ++call) EXPECT_FALSE(CardStore::recordCardPreview()) << "call " << call;
    EXPECT_TRUE(CardStore::recordCardPreview()) << "call 10";
}

TEST_F(RatingPromptStoreTest, NewVersionRestartsTheCounters) {
    for (int call = 1; call <= 12; ++call) {
        (void)ModelStore::recordSuccessfulPreview();
        (void)CardStore::recordCardPreview();
    }
    ASSERT_TRUE(UserDefaults::standard().boolForKey(ModelStore::pendingKey));

    test::useTestBundle({{"CFBundleShortVersionString", "2.0"}, {"CFBundleVersion", "200"}});
    EXPECT_FALSE(ModelStore::recordSuccessfulPreview());
    EXPECT_EQ(UserDefaults::standard().integerForKey(ModelStore::countKey), 1);
    EXPECT_EQ(UserDefaults::standard().stringForKey(ModelStore::versionKey), "2.0");
    EXPECT_FALSE(UserDefaults::standard().boolForKey(ModelStore::pendingKey));
    EXPECT_FALSE(CardStore::recordCardPreview());
    EXPECT_EQ(UserDefaults::standard().integerForKey(CardStore::countKey), 1);
    EXPECT_EQ(UserDefaults::standard().stringForKey(CardStore::versionKey), "2.0");

    // Going back is a change too.
    test::useDefaultTestBundle();
    (void)CardStore::recordCardPreview();
    EXPECT_EQ(UserDefaults::standard().integerForKey(CardStore::countKey), 1);
    EXPECT_EQ(UserDefaults::standard().stringForKey(CardStore::versionKey), "1.0");
}

TEST_F(RatingPromptStoreTest, VersionSourcesOfTheTwoStores) {
    struct Case {
        std::map<std::string, std::string> info;
        std::optional<std::string> modelVersion;  // none: the model store never counts
        std::optional<std::string> cardVersion;
    };
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{{"CFBundleShortVersionString", ""}, {"CFBundleVersion", ""}}, std::nullopt, std::nullopt},
        {{{"CFBundleVersion", "77"}}, std::nullopt, "77"},
        {{{"CFBundleShortVersionString", ""}, {"CFBundleVersion", "77"}}, std::nullopt, "77"},
        {{{"CFBundleShortVersionString", "3.1"}, {"CFBundleVersion", "77"}}, "3.1", "3.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cardVersion.value_or("<none>"));
        clear();
        test::useTestBundle(c.info);
        EXPECT_EQ(CardStore::currentAppVersion(), c.cardVersion);
        for (int call = 1; call <= 10; ++call) {
            const bool pending = ModelStore::recordSuccessfulPreview();
            const bool due = CardStore::recordCardPreview();
            if (!c.modelVersion) {
                EXPECT_FALSE(pending);
            }
            if (!c.cardVersion) {
                EXPECT_FALSE(due);
            }
        }
        const auto& defaults = UserDefaults::standard();
        EXPECT_EQ(defaults.stringForKey(ModelStore::versionKey), c.modelVersion);
        EXPECT_EQ(defaults.integerForKey(ModelStore::countKey), c.modelVersion ? 10 : 0);
        EXPECT_EQ(defaults.stringForKey(CardStore::versionKey), c.cardVersion);
        EXPECT_EQ(defaults.integerForKey(CardStore::countKey), c.cardVersion ? 10 : 0);
    }
}

// Concurrent card previews never count the same value twice, so exactly the triggering
// counts among 1...N answer true, once each.
TEST_F(RatingPromptStoreTest, ConcurrentCardPreviewsCountEveryCall) {
    constexpr int kThreads = 4;
    constexpr int kCallsPerThread = 25;
    std::atomic<int> due{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int call = 0; call < kCallsPerThread; ++call)
                if (CardStore::recordCardPreview()) ++due;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(UserDefaults::standard().integerForKey(CardStore::countKey), kThreads * kCallsPerThread);
    EXPECT_EQ(due.load(), 7);  // 10, 25, 40, 55, 70, 85, 100
}

}  // namespace
}  // namespace orvalis
