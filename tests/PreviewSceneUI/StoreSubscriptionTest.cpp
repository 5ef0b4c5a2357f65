#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"
#include "support/FakePreviewStore.h"

namespace orvalis {
namespace {

using test::FakePreviewStore;

TEST(StoreSubscriptionTest, NoticesArriveSynchronouslyInSubscriptionOrderWithTheNewValue) {
    FakePreviewStore store;
    std::vector<std::string> seen;
    auto first = store.subscribe([&] { seen.push_back("first " + std::to_string(store.lightIntensity())); });
    auto second = store.subscribe([&] { seen.push_back("second " + std::to_string(store.lightIntensity())); });
    store.setLightIntensity(1.6);
    EXPECT_EQ(seen, (std::vector<std::string>{"first 1.600000", "second 1.600000"}));
    store.setLightIntensity(2.5);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(StoreSubscriptionTest, ANoticeNamesTheChangedPropertyAlsoAroundANestedNotice) {
    FakePreviewStore store;
    EXPECT_EQ(store.changedProperty(), StoreProperty::other);
    std::vector<StoreProperty> first, second;
    auto a = store.subscribe([&] {
        first.push_back(store.changedProperty());
        // A handler that publishes another change from inside this notice.
        if (store.changedProperty() == StoreProperty::lightIntensity) store.setIsOrthographic(true);
    });
    auto b = store.subscribe([&] { second.push_back(store.changedProperty()); });
    store.setLightIntensity(1.6);
    EXPECT_EQ(first, (std::vector<StoreProperty>{StoreProperty::lightIntensity, StoreProperty::isOrthographic}));
    // The later subscriber hears the nested change first, then the outer one with its own
    // property.
    EXPECT_EQ(second, (std::vector<StoreProperty>{StoreProperty::isOrthographic, StoreProperty::lightIntensity}));
    EXPECT_EQ(store.changedProperty(), StoreProperty::other);
}

TEST(StoreSubscriptionTest, EndedSubscriptionsHearNothingAlsoWhenEndedDuringANotice) {
    FakePreviewStore store;
    int firstCount = 0, secondCount = 0;
    StoreSubscription second;
    auto first = store.subscribe([&] {
        ++firstCount;
        second.cancel();  // ends the later subscriber before this notice reaches it
    });
    second = store.subscribe([&] { ++secondCount; });
    EXPECT_TRUE(second.isActive());
    store.setLightIntensity(0.6);
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(secondCount, 0);
    EXPECT_FALSE(second.isActive());

    {
        auto scoped = store.subscribe([&] { ++secondCount; });
        store.setLightIntensity(1.0);
        EXPECT_EQ(secondCount, 1);
    }  // destroyed: unsubscribed
    store.setLightIntensity(1.6);
    EXPECT_EQ(secondCount, 1);
    EXPECT_EQ(firstCount, 3);

    // Moving a subscription keeps one live handle; the moved-from one ends nothing.
    StoreSubscription moved = std::move(first);
    first.cancel();
    store.setLightIntensity(2.5);
    EXPECT_EQ(firstCount, 4);
    moved = StoreSubscription();
    store.setLightIntensity(0.6);
    EXPECT_EQ(firstCount, 4);
}

TEST(StoreSubscriptionTest, ASubscriptionMayOutliveItsStoreAndAHandlerMayDestroyTheStore) {
    StoreSubscription survivor;
    {
        FakePreviewStore store;
        survivor = store.subscribe([] {});
        EXPECT_TRUE(survivor.isActive());
    }
    EXPECT_FALSE(survivor.isActive());
    survivor.cancel();  // the store is gone: nothing to do, nothing touched

    auto store = std::make_unique<FakePreviewStore>();
    int later = 0;
    auto closer = store->subscribe([&] { store.reset(); });
    auto after = store->subscribe([&] { ++later; });
    store->setLightIntensity(2.5);
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(later, 0);  // the notice stopped with the store
    EXPECT_FALSE(after.isActive());
}

}  // namespace
}  // namespace orvalis
