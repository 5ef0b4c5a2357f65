#include "application/OrvalisStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Logger.h"
#include "platform/gltf/DracoDecoderRegistry.h"
#include "scene-core/PreviewCameraPlacement.h"
#include "scene-loading/GLTFDracoBootstrap.h"
#include "scene-core/PreviewSceneCameraFactory.h"
#include "scene-loading/GltfSceneLoader.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

using scenegraph::Float3;

// A document with one triangle at `corners` (no indices), its data in a "data:" URI, and
// one translation animation per entry of `animationNames` (a name of null leaves the
// animation unnamed).
std::string triangleDocument(const std::array<Float3, 3>& corners,
                             const std::vector<const char*>& animationNames = {}) {
    const float times[2] = {0, 1};
    const float moves[6] = {0, 0, 0, 0, 1, 0};
    std::vector<std::uint8_t> bytes(36 + sizeof times + sizeof moves);
    std::memcpy(bytes.data(), corners.data(), 36);
    std::memcpy(bytes.data() + 36, times, sizeof times);
    std::memcpy(bytes.data() + 44, moves, sizeof moves);
    Float3 lo = corners[0], hi = corners[0];
    for (const Float3& c : corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    const auto vec = [](const Float3& v) {
        return "[" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + "]";
    };
    std::string animations;
    for (std::size_t i = 0; i < animationNames.size(); ++i) {
        if (i) animations += ",";
        animations += "{";
        if (animationNames[i]) animations += std::string("\"name\":\"") + animationNames[i] + "\",";
        animations += R"("channels":[{"sampler":0,"target":{"node":0,"path":"translation"}}],
                         "samplers":[{"input":1,"output":2}]})";
    }
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":)" +
           vec(lo) + R"(,"max":)" + vec(hi) + R"(},
                   {"bufferView":1,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},
                   {"bufferView":2,"componentType":5126,"count":2,"type":"VEC3"}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":8},
                     {"buffer":0,"byteOffset":44,"byteLength":24}],
      "buffers":[{"uri":"data:application/octet-stream;base64,)" +
           base64Encode(bytes) + R"(","byteLength":)" + std::to_string(bytes.size()) + "}]" +
           (animations.empty() ? std::string() : ",\"animations\":[" + animations + "]") + "}";
}

// Bounds (-1,-1,-1)..(3,3,3): centre (1,1,1), radius 2.
const std::array<Float3, 3> kRadiusTwo{{{-1, -1, -1}, {3, -1, 3}, {-1, 3, -1}}};
// Bounds (0,0,0)..(0.2,0.2,0): radius 0.1.
const std::array<Float3, 3> kRadiusTenth{{{0, 0, 0}, {0.2f, 0, 0}, {0, 0.2f, 0}}};

class OrvalisStoreTest : public testing::Test {
protected:
    void SetUp() override {
        Bundle::setRunsAsExtensionForTesting(false);
        defaults.removeObject("defaultProjection");
    }
    void TearDown() override {
        dispatch::mainQueue().drain();
        Bundle::setRunsAsExtensionForTesting(std::nullopt);
    }

    Url write(const std::string& name, const std::string& content) { return Url::fileURL(dir.write(name, content)); }

    // Opens `url` and runs the main queue until the store has left the loading state.
    void openAndWait(OrvalisStore& store, const Url& url) {
        store.open(url);
        dispatch::mainQueue().runUntil([&] { return store.loadState() != PreviewSceneLoadState::loading; });
    }

    test::IsolatedHome home;
    test::TempDir dir;
    UserDefaults defaults{"com.example.OrvalisStoreTest"};
};

std::shared_ptr<scenegraph::Node> cameraNodeOf(const scenegraph::Scene& scene) {
    return scene.rootNode()->childNode("KestradaMainCamera", false);
}

TEST_F(OrvalisStoreTest, ALoadPublishesTheFramedSceneAfterItsBounds) {
    const Url url = write("two.gltf", triangleDocument(kRadiusTwo));
    auto store = OrvalisStore::create(defaults);
    EXPECT_EQ(store->loadState(), PreviewSceneLoadState::idle);
    EXPECT_EQ(store->modelRadius(), 1.0f);

    std::vector<PreviewSceneLoadState> states;  // each change of the load state
    std::vector<float> radiusWhenSceneArrived;
    std::shared_ptr<scenegraph::Scene> lastScene;
    auto subscription = store->subscribe([&] {
        if ((states.empty() ? PreviewSceneLoadState::idle : states.back()) != store->loadState())
            states.push_back(store->loadState());
        if (store->scene() != lastScene) {
            lastScene = store->scene();
            if (lastScene) radiusWhenSceneArrived.push_back(store->modelRadius());
        }
    });
    openAndWait(*store, url);

    EXPECT_EQ(states, (std::vector{PreviewSceneLoadState::loading, PreviewSceneLoadState::loaded}));
    ASSERT_TRUE(store->scene());
    EXPECT_EQ(store->currentFileURL(), url);
    EXPECT_EQ(radiusWhenSceneArrived, std::vector<float>{2.0f});
    EXPECT_EQ(store->modelCenter(), (Float3{1, 1, 1}));
    const auto camera = cameraNodeOf(*store->scene());
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->camera());
    EXPECT_FALSE(camera->camera()->usesOrthographicProjection);
    EXPECT_FALSE(store->isOrthographic());
    EXPECT_TRUE(store->animationNames().empty());
}

TEST_F(OrvalisStoreTest, TheDefaultProjectionIsReadAnewForEachFile) {
    const Url first = write("a.gltf", triangleDocument(kRadiusTwo));
    const Url second = write("b.gltf", triangleDocument(kRadiusTenth));
    auto store = OrvalisStore::create(defaults);

    defaults.setString("defaultProjection", "Orthographic");
    openAndWait(*store, first);
    EXPECT_TRUE(store->isOrthographic());
    EXPECT_TRUE(cameraNodeOf(*store->scene())->camera()->usesOrthographicProjection);
    store->toggleOrthographic();  // the user switches this file to perspective
    EXPECT_FALSE(store->isOrthographic());

    openAndWait(*store, second);
    EXPECT_TRUE(store->isOrthographic());
    EXPECT_TRUE(cameraNodeOf(*store->scene())->camera()->usesOrthographicProjection);

    // A value in other letter case is not the orthographic text: perspective.
    defaults.setString("defaultProjection", "orthographic");
    openAndWait(*store, first);
    EXPECT_FALSE(store->isOrthographic());
    EXPECT_FALSE(cameraNodeOf(*store->scene())->camera()->usesOrthographicProjection);

    // The light level is the window's own and survives the files.
    store->cycleLightIntensity();
    openAndWait(*store, second);
    EXPECT_DOUBLE_EQ(store->lightIntensity(), 1.6);
}

TEST_F(OrvalisStoreTest, AnimationsAreNamedAndTheChosenOnePlaysForEver) {
    const Url url = write("anim.gltf", triangleDocument(kRadiusTwo, {" Walk\\n", nullptr, "\xE2\x80\x83"}));
    const Url single = write("one.gltf", triangleDocument(kRadiusTwo, {nullptr}));
    auto store = OrvalisStore::create(defaults);

    store->selectAnimation(0);  // no scene yet: nothing
    EXPECT_EQ(store->selectedAnimationIndex(), 0);

    openAndWait(*store, url);
    ASSERT_EQ(store->loadState(), PreviewSceneLoadState::loaded);
    EXPECT_EQ(store->animationNames(), (std::vector<std::string>{"Walk", "Animation 2", "Animation 3"}));
    EXPECT_EQ(store->selectedAnimationIndex(), 0);

    const auto& root = store->scene()->rootNode();
    store->scene()->setPaused(true);
    std::vector<std::int64_t> publishedIndices;
    auto subscription = store->subscribe([&] { publishedIndices.push_back(store->selectedAnimationIndex()); });
    store->selectAnimation(1);
    EXPECT_EQ(store->selectedAnimationIndex(), 1);
    EXPECT_EQ(publishedIndices, std::vector<std::int64_t>{1});  // the menu's check mark moves
    const auto player = root->animationPlayer(OrvalisStore::selectedAnimationKey);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->paused);
    EXPECT_EQ(player->speed, 1);
    EXPECT_FALSE(player->animation()->usesSceneTimeBase);
    EXPECT_EQ(player->animation()->repeatCount, std::numeric_limits<double>::max());
    EXPECT_FALSE(store->scene()->isPaused());

    // Out of range: nothing changes.
    store->selectAnimation(3);
    store->selectAnimation(-1);
    EXPECT_EQ(store->selectedAnimationIndex(), 1);
    EXPECT_EQ(root->animationPlayer(OrvalisStore::selectedAnimationKey), player);
    EXPECT_EQ(publishedIndices.size(), 1u);

    // Applying the selection again (a scene view that installed the scene anew) plays the
    // same animation from its start.
    player->stop();
    store->applySelectedAnimation();
    EXPECT_EQ(root->animationPlayer(OrvalisStore::selectedAnimationKey), player);
    EXPECT_TRUE(player->isPlaying());
    subscription.cancel();

    // A new file empties the list at once and starts again from the first.
    store->open(single);
    EXPECT_TRUE(store->animationNames().empty());
    EXPECT_EQ(store->selectedAnimationIndex(), 0);
    dispatch::mainQueue().runUntil([&] { return store->loadState() != PreviewSceneLoadState::loading; });
    EXPECT_EQ(store->animationNames(), std::vector<std::string>{"Animation 1"});

}

TEST_F(OrvalisStoreTest, ARealModelWithAnimationsLoads) {
    const Url fox = Url::fileURL((test::testDataDir() / "models/Fox/Fox.gltf").string());
    auto store = OrvalisStore::create(defaults);
    openAndWait(*store, fox);
    ASSERT_EQ(store->loadState(), PreviewSceneLoadState::loaded);
    EXPECT_EQ(store->animationNames(), (std::vector<std::string>{"Survey", "Walk", "Run"}));
    // The store frames the scene it publishes: its measure of the scene, camera excluded.
    const auto& root = store->scene()->rootNode();
    const auto camera = cameraNodeOf(*store->scene());
    ASSERT_TRUE(camera);
    camera->removeFromParentNode();
    const PreviewSceneBounds bounds = PreviewSceneCameraFactory::worldGeometryBounds(*root, *root);
    EXPECT_EQ(store->modelRadius(), bounds.radius);
    EXPECT_EQ(store->modelCenter(), bounds.center);
    EXPECT_GT(store->modelRadius(), 1.0f);
    store->selectAnimation(2);
    EXPECT_EQ(root->animationPlayer(OrvalisStore::selectedAnimationKey)->name(), "Run");
}

// Measuring grows with the model: it is done off the main queue, once per load, and the
// store publishes that measure (checked against the scene above).
TEST_F(OrvalisStoreTest, ALoadedSceneIsMeasuredOffTheMainQueue) {
    const Url url = write("two.gltf", triangleDocument(kRadiusTwo));
    auto store = OrvalisStore::create(defaults);
    std::atomic<int> measured{0};
    std::atomic<bool> onMainQueue{false};
    store->beforeMeasuringForTesting = [&] {
        ++measured;
        if (dispatch::mainQueue().isCurrent()) onMainQueue = true;
    };
    openAndWait(*store, url);
    ASSERT_EQ(store->loadState(), PreviewSceneLoadState::loaded);
    EXPECT_EQ(measured.load(), 1);
    EXPECT_FALSE(onMainQueue.load()) << "the scene was measured on the main queue";
    EXPECT_EQ(store->modelCenter(), (Float3{1, 1, 1}));
    EXPECT_EQ(store->modelRadius(), 2.0f);
}

// Returns once the background executor has finished the work it was given before the call:
// it takes one waiting item per worker, and all of them are under way together only when no
// worker is still on earlier work.
void finishBackgroundWork() {
    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived;
        std::size_t count = 0;
    };
    auto& pool = dispatch::backgroundExecutor();
    const auto meeting = std::make_shared<Meeting>();
    for (std::size_t i = 0; i < pool.threadCount(); ++i) {
        pool.async([meeting, workers = pool.threadCount()] {
            std::unique_lock lock(meeting->mutex);
            ++meeting->count;
            meeting->arrived.notify_all();
            meeting->arrived.wait(lock, [&] { return meeting->count >= workers; });
        });
    }
    std::unique_lock lock(meeting->mutex);
    meeting->arrived.wait(lock, [&] { return meeting->count >= pool.threadCount(); });
}

TEST_F(OrvalisStoreTest, AnOlderLoadPublishesNothing) {
    const Url big = write("big.gltf", triangleDocument(kRadiusTwo));
    const Url small = write("small.gltf", triangleDocument(kRadiusTenth));
    const Url broken = write("broken.gltf", "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"gone.bin\"}]}");

    struct Case {
        const char* name;
        bool secondOpensWhileFirstLoads;  // else before the first task has started
        Url second;
        PreviewSceneLoadState expected;
    };
    const Case cases[] = {
        {"overtaken in flight by a good file", true, small, PreviewSceneLoadState::loaded},
        {"overtaken before starting by a good file", false, small, PreviewSceneLoadState::loaded},
        {"overtaken in flight by a failing file", true, broken, PreviewSceneLoadState::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = OrvalisStore::create(defaults);
        std::vector<std::shared_ptr<scenegraph::Scene>> scenes;
        std::vector<PreviewSceneLoadState> states;
        std::vector<float> radii;
        auto subscription = store->subscribe([&] {
            if (store->scene() && (scenes.empty() || scenes.back() != store->scene())) {
                scenes.push_back(store->scene());
                radii.push_back(store->modelRadius());
            }
            if ((states.empty() ? PreviewSceneLoadState::idle : states.back()) != store->loadState())
                states.push_back(store->loadState());
        });
        LogCapture log;
        // Any open or read of the first file, seen through the kernel's notices on it.
        const FileDescriptor notices(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        ASSERT_GE(notices.get(), 0);
        ASSERT_GE(::inotify_add_watch(notices.get(), big.path().c_str(), IN_OPEN | IN_ACCESS), 0);
        store->open(big);
        if (c.secondOpensWhileFirstLoads) {
            // Queued behind the first task: runs once that task has handed the file to the
            // loader, whose result arrives later on the main queue.
            dispatch::mainQueue().async([&] { store->open(c.second); });
        } else {
            store->open(c.second);
        }
        dispatch::mainQueue().runUntil([&] { return store->loadState() != PreviewSceneLoadState::loading; });
        // A load of the first file would have been queued on the background executor before
        // the second's, which has published: once that work is done, its read has been seen.
        finishBackgroundWork();
        const auto finalScene = store->scene();
        const auto finalState = store->loadState();
        store.reset();  // the loads hold the store weakly: it goes at once
        store = OrvalisStore::create(defaults);  // the subscriber's reads stay valid

        EXPECT_EQ(finalState, c.expected);
        EXPECT_EQ(states, (std::vector{PreviewSceneLoadState::loading, c.expected}));
        if (c.expected == PreviewSceneLoadState::loaded) {
            ASSERT_EQ(scenes.size(), 1u);
            EXPECT_EQ(scenes[0], finalScene);
            EXPECT_EQ(radii, std::vector<float>{0.1f});
        } else {
            EXPECT_TRUE(scenes.empty());
            EXPECT_EQ(finalScene, nullptr);
        }
        if (!c.secondOpensWhileFirstLoads) {
            // Its task never started: the file was not read, and no failure was logged.
            alignas(inotify_event) char buffer[4096];
            EXPECT_LT(::read(notices.get(), buffer, sizeof buffer), 0) << "the overtaken file was read";
            EXPECT_EQ(log.messages(), std::vector<std::string>{});
        }
    }
}

TEST_F(OrvalisStoreTest, FailuresReportedInsideTheLoaderCallLeaveACorrectStore) {
    // Both fail before the loader returns: a refused URL, a buffer that does not exist.
    const Url glb = write("model.glb", "glTF");
    const Url broken = write("broken.gltf", "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"gone.bin\"}]}");
    const Url good = write("good.gltf", triangleDocument(kRadiusTenth));

    for (const Url& failing : {glb, broken}) {
        SCOPED_TRACE(failing.lastPathComponent());
        auto store = OrvalisStore::create(defaults);
        openAndWait(*store, good);
        openAndWait(*store, failing);
        EXPECT_EQ(store->loadState(), PreviewSceneLoadState::failed);
        EXPECT_EQ(store->scene(), nullptr);
        EXPECT_EQ(store->currentFileURL(), failing);

        // A subscriber that opens the next file from the failure's own notice: the newer
        // open stands.
        bool reopened = false;
        auto subscription = store->subscribe([&] {
            if (store->loadState() == PreviewSceneLoadState::failed && !reopened) {
                reopened = true;
                store->open(good);
            }
        });
        openAndWait(*store, failing);
        EXPECT_TRUE(reopened);
        dispatch::mainQueue().runUntil([&] { return store->loadState() != PreviewSceneLoadState::loading; });
        EXPECT_EQ(store->loadState(), PreviewSceneLoadState::loaded);
        EXPECT_EQ(store->currentFileURL(), good);
        EXPECT_TRUE(store->scene());
    }
}

// A Draco decoder that holds the asset loader inside its parse until the test lets it go:
// the test closes the window while the loader is known to be working.
struct HeldDecoder {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool entered = false;
    static inline bool released = false;

    static std::unique_ptr<gltf::DecodedPrimitive> decode(const gltf::BufferView*, const gltf::Buffer*,
                                                          const gltf::DracoAttributeMap&) {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [] { return released; });
        return nullptr;  // no primitive: the triangle is left out
    }
    static void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    static void reset() {
        std::lock_guard lock(mutex);
        entered = released = false;
    }
};

TEST_F(OrvalisStoreTest, ClosingTheWindowDuringALoadEndsTheLoad) {
    GLTFDracoBootstrap::enable();  // so that restoring the name below leaves the real decoder
    HeldDecoder::reset();          // the test may run again in one process (--gtest_repeat)
    const std::string savedDecoder = gltf::DracoDecoderRegistry::decoderClassName();
    gltf::DracoDecoderRegistry::registerDecoderClass("TestStoreHeldDecoder", &HeldDecoder::decode);
    gltf::DracoDecoderRegistry::setDecoderClassName("TestStoreHeldDecoder");
    const Url url = write("draco.gltf", R"({"asset":{"version":"2.0"},
      "extensionsUsed":["KHR_draco_mesh_compression"],"extensionsRequired":["KHR_draco_mesh_compression"],
      "scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
      "buffers":[{"byteLength":4,"uri":"data:application/octet-stream;base64,0dLT1A=="}],
      "bufferViews":[{"buffer":0,"byteLength":4}],
      "accessors":[{"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},
        "extensions":{"KHR_draco_mesh_compression":{"bufferView":0,"attributes":{"POSITION":0}}}}]}]})");

    LogCapture log;
    auto store = OrvalisStore::create(defaults);
    std::weak_ptr<OrvalisStore> weak = store;
    int notices = 0;
    auto subscription = store->subscribe([&] { ++notices; });
    store->open(url);
    {
        std::unique_lock lock(HeldDecoder::mutex);
        // The task has handed the file to the loader, which is parsing it.
        while (!HeldDecoder::entered) {
            lock.unlock();
            dispatch::mainQueue().drain();
            lock.lock();
            HeldDecoder::changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    const int noticesAtClose = notices;
    store.reset();
    EXPECT_TRUE(weak.expired()) << "the load kept the closed window's store";
    HeldDecoder::release();

    // The loader stops after the step it was in and ends with the cancellation error.
    const auto ended = [&] {
        for (const std::string& message : log.messages("SceneLoading"))
            if (message.find(cancellationError().message) != std::string::npos) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    dispatch::RepeatingTimer wake(dispatch::mainQueue(), std::chrono::milliseconds(20), [] {});
    dispatch::mainQueue().runUntil([&] { return ended() || std::chrono::steady_clock::now() > deadline; });
    wake.invalidate();
    dispatch::mainQueue().drain();
    EXPECT_TRUE(ended()) << "the load went on after its window closed";
    EXPECT_EQ(notices, noticesAtClose) << "the closed window's load published";
    gltf::DracoDecoderRegistry::setDecoderClassName(savedDecoder);
}

TEST_F(OrvalisStoreTest, AStoreClosedBeforeItsTaskStartsLoadsNothing) {
    const Url broken = write("broken.gltf", "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"gone.bin\"}]}");
    LogCapture log;
    auto store = OrvalisStore::create(defaults);
    std::weak_ptr<OrvalisStore> weak = store;
    store->open(broken);
    store.reset();
    EXPECT_TRUE(weak.expired());
    dispatch::mainQueue().drain();
    // A load that ran would have logged its failure.
    EXPECT_TRUE(log.messages("SceneLoading").empty());

    // The same file, loaded by a store that stays, does log it.
    auto kept = OrvalisStore::create(defaults);
    openAndWait(*kept, broken);
    EXPECT_EQ(log.messages("SceneLoading").size(), 1u);
}

TEST_F(OrvalisStoreTest, CameraRequestsPublishFreshActions) {
    auto store = OrvalisStore::create(defaults);
    std::vector<std::string> notices;
    auto subscription = store->subscribe([&] {
        const auto& action = store->pendingCameraAction();
        notices.push_back(std::string(store->isOrthographic() ? "ortho" : "persp") + "/" +
                          (!action ? "none" : action->isReset() ? "reset" : action->isToggleOrthographic() ? "toggle" : "orientation"));
    });

    store->resetCamera();
    const auto firstReset = store->pendingCameraAction();
    store->resetCamera();
    ASSERT_TRUE(firstReset && store->pendingCameraAction());
    EXPECT_NE(*firstReset, *store->pendingCameraAction());

    store->toggleOrthographic();
    // The projection flips first, then the toggle action is published with it in place.
    EXPECT_EQ(notices, (std::vector<std::string>{"persp/reset", "persp/reset", "ortho/reset", "ortho/toggle"}));
    EXPECT_EQ(store->pendingCameraAction()->orientation(), std::nullopt);

    store->setViewOrientation(ViewOrientation::bottom);
    EXPECT_EQ(store->pendingCameraAction()->orientation(), ViewOrientation::bottom);
    EXPECT_FALSE(store->pendingCameraAction()->isReset());
    EXPECT_FALSE(store->pendingCameraAction()->isToggleOrthographic());

    store->setPendingCameraAction(std::nullopt);
    EXPECT_FALSE(store->pendingCameraAction());

    // No wireframe form: the setting reads false whatever is written.
    store->setIsWireframeEnabled(true);
    store->toggleWireframe();
    EXPECT_FALSE(store->supportsWireframe());
    EXPECT_FALSE(store->isWireframeEnabled());
    EXPECT_FALSE(store->disablesCameraControlForEmptyScene());
    EXPECT_TRUE(store->sceneHasContent(scenegraph::Scene()));
}

TEST_F(OrvalisStoreTest, LightLevelsCycle) {
    struct Case {
        double from, to;
    };
    const Case cases[] = {{1.0, 1.6}, {2.5, 0.6}, {1.3, 1.6},  {3.0, 0.6},    {0.605, 1.0}, {0.6, 1.0},
                          {1.6, 2.5}, {1.595, 2.5}, {0.0, 0.6}, {-4.0, 0.6}, {2.495, 0.6}, {2.48, 2.5},
                          {std::numeric_limits<double>::quiet_NaN(), 0.6}};
    auto store = OrvalisStore::create(defaults);
    EXPECT_EQ(store->lightIntensityLevels(), (std::vector<double>{0.6, 1.0, 1.6, 2.5}));
    EXPECT_EQ(store->defaultLightIntensity(), 1.0);
    EXPECT_EQ(store->lightIntensity(), 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        store->setLightIntensity(c.from);
        store->cycleLightIntensity();
        EXPECT_EQ(store->lightIntensity(), c.to);
    }
}

TEST_F(OrvalisStoreTest, EachNoticeOfALoadNamesItsProperty) {
    const Url two = write("two.gltf", triangleDocument(kRadiusTwo));
    auto store = OrvalisStore::create(defaults);
    std::vector<StoreProperty> seen;
    auto subscription = store->subscribe([&] { seen.push_back(store->changedProperty()); });
    openAndWait(*store, two);
    using P = StoreProperty;
    EXPECT_EQ(seen, (std::vector<P>{P::currentFileURL, P::loadState, P::scene, P::other, P::other,  // open
                                    P::isOrthographic, P::other, P::scene, P::loadState}));      // load
    seen.clear();
    store->cycleLightIntensity();
    store->toggleOrthographic();
    EXPECT_EQ(seen, (std::vector<P>{P::lightIntensity, P::isOrthographic, P::pendingCameraAction}));
}

// The placements themselves are tested with the camera arithmetic; here the store hands
// them the model it has framed, and answers none where there is nothing to place.
TEST_F(OrvalisStoreTest, CameraPlacementsAndFitDistanceUseTheFramedModel) {
    const Url two = write("two.gltf", triangleDocument(kRadiusTwo));
    auto store = OrvalisStore::create(defaults);
    const float thirty = std::numbers::pi_v<float> / 6;
    // The initial radius of 1.
    EXPECT_EQ(store->fitDistance(thirty), PreviewCameraPlacement::fitDistance(1, thirty));

    openAndWait(*store, two);
    ASSERT_EQ(store->modelRadius(), 2.0f);
    ASSERT_EQ(store->modelCenter(), (Float3{1, 1, 1}));
    EXPECT_EQ(store->fitDistance(thirty), PreviewCameraPlacement::fitDistance(2, thirty));

    const auto top = store->cameraParameters(CameraAction::orientation(ViewOrientation::top));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->position, (Float3{1, 6, 1}));
    EXPECT_EQ(top->lookAt, (Float3{1, 1, 1}));
    EXPECT_EQ(top->up, (Float3{0, 0, -1}));

    const auto reset = store->cameraParameters(CameraAction::reset());
    ASSERT_TRUE(reset);
    const auto expected = PreviewCameraPlacement::placement(PreviewCameraPlacement::resetAxes(), {1, 1, 1}, 2);
    EXPECT_EQ(reset->position, expected.position);
    EXPECT_EQ(reset->up, (Float3{0, 1, 0}));

    EXPECT_FALSE(store->cameraParameters(CameraAction::toggleOrthographic()));
    EXPECT_FALSE(store->cameraParameters(CameraAction(std::nullopt, false, false)));
    // The toggle wins over any other field.
    EXPECT_FALSE(store->cameraParameters(CameraAction(ViewOrientation::top, true, true)));
}

}  // namespace
}  // namespace orvalis
