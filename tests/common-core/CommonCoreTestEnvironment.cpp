/*
 * Registers one global GoogleTest environment that redirects the process into a fresh temporary
 * root before the first test. SetUp points TMPDIR, the XDG data and config folders and HOME there,
 * installs the default test bundle and fixes the standard defaults' domain. TearDown undoes the
 * variables in reverse order. The bundle helpers write a binary Info.plist into a new numbered
 * folder under the same root on each call, so they need SetUp to have run first.
 */
#include "CommonCoreTestEnvironment.h"

#include <atomic>
#include <filesystem>
#include <unistd.h>
#include <memory>

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestSupport.h"

namespace orvalis::test {
namespace {

// Every member is a scoped resource. Resetting a ScopedEnv restores its variable, and resetting
// the TempDir removes the root folder.
struct State {
    std::unique_ptr<ScopedEnv> temporaryFolder;
    std::unique_ptr<TempDir> root;
    std::unique_ptr<ScopedEnv> dataHome;
    std::unique_ptr<ScopedEnv> configHome;
    std::unique_ptr<ScopedEnv> home;
};

// A function-local static, so the state exists whenever the environment or a helper first reaches
// it, whatever the order of static initialisation.
State& state() {
    static State value;
    return value;
}

class Environment final : public ::testing::Environment {
public:
    void SetUp() override {
        auto& s = state();
        // Temporary folders in memory where the system has one: every database commit
        // syncs its file, which costs tens of milliseconds on a disk.
        if (::access("/dev/shm", W_OK | X_OK) == 0 && std::filesystem::is_directory("/dev/shm"))
            s.temporaryFolder = std::make_unique<ScopedEnv>("TMPDIR", "/dev/shm");
        s.root = std::make_unique<TempDir>();
        s.dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", s.root->str() + "/data");
        s.configHome = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", s.root->str() + "/config");
        s.home = std::make_unique<ScopedEnv>("HOME", s.root->str() + "/home");
        useDefaultTestBundle();
        // The standard defaults take their domain from the bundle on first use: fix it now.
        (void)UserDefaults::standard().domain();
    }
    // Runs in the reverse order of SetUp, so each variable goes back to what it held before the
    // environment changed it.
    void TearDown() override {
        auto& s = state();
        s.home.reset();
        s.configHome.reset();
        s.dataHome.reset();
        s.root.reset();
        s.temporaryFolder.reset();
    }
};

// Registering during static initialisation makes SetUp run before any test. GoogleTest takes
// ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

void useTestBundle(const std::map<std::string, std::string>& info) {
    // The counter gives each call its own folder, Test0.app, then Test1.app and so on, so a bundle
    // read earlier is never overwritten in place.
    static std::atomic<int> counter{0};
    const std::string folder = state().root->str() + "/bundles/Test" + std::to_string(counter++) + ".app";
    PropertyList::Dictionary dictionary;
    dictionary["CFBundleIdentifier"] = PropertyList::fromString(kTestBundleIdentifier);
    // Entries of info are written after the default identifier, so a CFBundleIdentifier given in
    // info replaces the test identifier.
    for (const auto& [key, value] : info) dictionary[key] = PropertyList::fromString(value);
    const auto bytes = encodeBinaryPropertyList(PropertyList(dictionary));
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(createDirectories(folder).has_value());
    // These ASSERTs end only this helper on failure, not the calling test. The main bundle is
    // switched only once the file is written.
    ASSERT_TRUE(writeFileAtomically(folder + "/Info.plist", *bytes).has_value());
    Bundle::setMainBundlePath(folder);
}

void useDefaultTestBundle() {
    useTestBundle({{"CFBundleShortVersionString", "1.0"}, {"CFBundleVersion", "100"}});
}

std::string testDataHome() { return state().root->str() + "/data"; }
std::string testConfigHome() { return state().root->str() + "/config"; }

}  // namespace orvalis::test
