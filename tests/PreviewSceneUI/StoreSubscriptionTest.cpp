#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PreviewSceneUI/PreviewSceneStoreProtocol.h"

namespace orvalis {
namespace {

// The smallest conforming store: one published property (the light level); the rest
// answers with constants.
class LightOnlyStore final : public PreviewSceneStoreProtocol {
public:
    const std::optional<Url>& currentFileURL() const override { return url_; }
    std::shared_ptr<scenegraph::Scene> scene() const override { return nullptr; }
    PreviewSceneLoadState loadState() const override { return PreviewSceneLoadState::idle; }
    bool isOrthographic() const override { return false; }
    void setIsOrthographic(bool) override {}
    double lightIntensity() const override { return light_; }
    void setLightIntensity(double value) override {
        light_ = value;
        publishChange();
    }
    const std::optional<CameraAction>& pendingCameraAction() const override { return action_; }
    void setPendingCameraAction(std::optional<CameraAction>) override {}
    double defaultLightIntensity() const override { return 1; }
    std::vector<double> lightIntensityLevels() const override { return {}; }
    bool supportsWireframe() const override { return false; }
    bool isWireframeEnabled() const override { return false; }
    void setIsWireframeEnabled(bool) override {}
    float modelRadius() const override { return 1; }
    scenegraph::Float3 modelCenter() const override { return {}; }
    void resetCamera() override {}
    void toggleOrthographic() override {}
    void toggleWireframe() override {}
    void setViewOrientation(ViewOrientation) override {}
    void cycleLightIntensity() override {}
    std::optional<PreviewCameraParameters> cameraParameters(const CameraAction&) const override { return {}; }
    float fitDistance(float) const override { return 1.5f; }
    bool disablesCameraControlForEmptyScene() const override { return false; }
    bool sceneHasContent(const scenegraph::Scene&) const override { return true; }
    void applySelectedAnimation() override {}

private:
    std::optional<Url> url_;
    std::optional<CameraAction> action_;
    double light_ = 1;
};

TEST(StoreSubscriptionTest, NoticesArriveSynchronouslyInSubscriptionOrderWithTheNewValue) {
    LightOnlyStore store;
    std::vector<std::string> seen;
    auto first = store.subscribe([&] { seen.push_back("first " + std::to_string(store.lightIntensity())); });
    auto second = store.subscribe([&] { seen.push_back("second " + std::to_string(store.lightIntensity())); });
    store.setLightIntensity(1.6);
    EXPECT_EQ(seen, (std::vector<std::string>{"first 1.600000", "second 1.600000"}));
    store.setLightIntensity(2.5);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(StoreSubscriptionTest, EndedSubscriptionsHearNothingAlsoWhenEndedDuringANotice) {
    LightOnlyStore store;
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
        LightOnlyStore store;
        survivor = store.subscribe([] {});
        EXPECT_TRUE(survivor.isActive());
    }
    EXPECT_FALSE(survivor.isActive());
    survivor.cancel();  // the store is gone: nothing to do, nothing touched

    auto store = std::make_unique<LightOnlyStore>();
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
