/*
 * Tests the UserDefaults settings store, which keeps one binary property list per domain under
 * $XDG_CONFIG_HOME/orvalis. Objects of the same domain share values and change notices within the
 * process, and writes are merged with what other processes saved. The fixture points
 * XDG_CONFIG_HOME at a fresh temporary folder for each test, fileOf names the file a domain is
 * expected to use, and inAnotherProcess forks a real second process. The tests check typed reads,
 * notices delivered directly, on the main queue or from a file watch, how unreadable files are
 * moved aside rather than overwritten, and how text that is not UTF-8 is refused.
 */
#include "platform/foundation/UserDefaults.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PropertyList.h"
#include "foundation/PropertyListFixtures.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // The domain is used as given here; the escaping of unsafe domain names is tested at the end.
    std::string fileOf(const std::string& domain) const { return config.str() + "/orvalis/" + domain + ".plist"; }

    // Runs `work` in a child process and waits for it to exit successfully.
    template <class F>
    void inAnotherProcess(F&& work) {
        // The child gets a copy of the parent's memory, so work may capture by reference. It can
        // report failure only through a non-zero exit, as the wide-length test does with _exit(1),
        // because gtest results recorded in the child never reach the parent.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            work();
            // _exit skips atexit handlers and stdio flushing, so the child neither runs the test
            // framework's teardown nor flushes the parent's buffered output a second time.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The test fails unless the child ended normally with status 0, so a crash or a signal
        // counts as a failure.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    test::TempDir config;
    // This is declared after config because members are built in declaration order, so config's
    // folder exists before its path is put into the environment.
    test::ScopedEnv env{"XDG_CONFIG_HOME", config.str()};
};

TEST_F(UserDefaultsTest, StoresEachKindOfValueInABinaryPropertyList) {
    UserDefaults defaults("com.example.Kinds");
    // Before any write, every typed read gives nothing, and integerForKey gives 0 rather than
    // failing.
    EXPECT_FALSE(defaults.stringForKey("defaultProjection"));
    EXPECT_FALSE(defaults.boolForKey("flag"));
    EXPECT_EQ(defaults.integerForKey("count"), 0);
    EXPECT_FALSE(defaults.dataForKey("blob"));
    EXPECT_FALSE(defaults.hasKey("defaultProjection"));

    defaults.setString("defaultProjection", "Orthographic");
    defaults.setBool("flag", true);
    defaults.setInteger("count", -12);
    defaults.setData("blob", {1, 2, 3});
    EXPECT_EQ(defaults.stringForKey("defaultProjection"), "Orthographic");
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_EQ(defaults.integerForKey("count"), -12);
    EXPECT_EQ(defaults.dataForKey("blob"), (std::vector<std::uint8_t>{1, 2, 3}));
    // A value of another type reads as missing.
    EXPECT_FALSE(defaults.stringForKey("count"));
    EXPECT_FALSE(defaults.dataForKey("defaultProjection"));

    struct stat info {};
    ASSERT_EQ(stat(fileOf("com.example.Kinds").c_str(), &info), 0);
    // The file is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto bytes = readFile(fileOf("com.example.Kinds"));
    ASSERT_TRUE(bytes);
    // The first eight bytes are the binary property list signature.
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");
    auto stored = decodePropertyList(*bytes);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored->asDictionary()->at("defaultProjection").asString(), "Orthographic");

    defaults.removeObject("count");
    EXPECT_FALSE(defaults.hasKey("count"));
    // A new object of the same domain also sees the removal.
    EXPECT_TRUE(UserDefaults("com.example.Kinds").hasKey("flag"));
    EXPECT_FALSE(UserDefaults("com.example.Kinds").hasKey("count"));
}

TEST_F(UserDefaultsTest, ObjectsOfOneDomainShareValuesAndNotifications) {
    UserDefaults writer("com.example.Shared");
    UserDefaults reader("com.example.Shared");
    std::vector<std::string> seen;
    auto subscription = reader.subscribe([&](const std::string& key) { seen.push_back(key); });
    writer.setString("cameraLabelStyle", "English");
    writer.setString("cameraLabelStyle", "English");  // no change, no notification
    writer.setBool("other", true);
    EXPECT_EQ(reader.stringForKey("cameraLabelStyle"), "English");
    // Notices are reported per changed key, in write order, to the subscriber even though a
    // different object wrote.
    EXPECT_EQ(seen, (std::vector<std::string>{"cameraLabelStyle", "other"}));

    // Resetting the handle returned by subscribe ends the subscription, so later writes are not
    // delivered.
    subscription.reset();
    writer.setBool("other", false);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UserDefaultsTest, NoticesAndReportsAnotherProcesssChange) {
    UserDefaults defaults("com.example.Live");
    defaults.setString("defaultProjection", "Perspective");
    defaults.setInteger("kept", 5);
    defaults.setBool("dropped", true);
    std::vector<std::string> seen;
    auto subscription = defaults.subscribe([&](const std::string& key) { seen.push_back(key); });

    inAnotherProcess([] {
        UserDefaults other("com.example.Live");
        other.setString("defaultProjection", "Orthographic");
        other.removeObject("dropped");
    });

    // Another process's write is only picked up when this process next reads or synchronizes.
    EXPECT_TRUE(seen.empty());  // nothing noticed before the next read
    defaults.synchronize();
    // The list is sorted because the order of the two reported keys is not fixed. "kept" is
    // unchanged and so is not reported.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"defaultProjection", "dropped"}));
    EXPECT_EQ(defaults.stringForKey("defaultProjection"), "Orthographic");
    EXPECT_FALSE(defaults.hasKey("dropped"));
    EXPECT_EQ(defaults.integerForKey("kept"), 5);

    // A plain read notices too.
    seen.clear();
    inAnotherProcess([] { UserDefaults("com.example.Live").setInteger("kept", 6); });
    // The read itself loads the other process's change and reports it before returning.
    EXPECT_EQ(defaults.integerForKey("kept"), 6);
    EXPECT_EQ(seen, (std::vector<std::string>{"kept"}));
}

// Runs the main queue until `done` holds or two seconds have passed; returns `done()`.
bool runMainQueueUntil(const std::function<bool()>& done) {
    // The deadline is folded into the stop condition, so a missing notice fails the test after two
    // seconds instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    dispatch::mainQueue().runUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
    return done();
}

TEST_F(UserDefaultsTest, MainQueueSubscriptionsHearOnTheMainQueueAndNotAfterTheirEnd) {
    UserDefaults defaults("com.example.Main");
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    auto subscription = defaults.subscribeOnMainQueue([&](const std::string& key) {
        seen.push_back(key);
        threads.push_back(std::this_thread::get_id());
    });

    // The write runs on another thread and is joined before the check, so any direct call would
    // already have happened by then.
    std::thread writer([] { UserDefaults("com.example.Main").setString("cameraLabelStyle", "English"); });
    writer.join();
    EXPECT_TRUE(seen.empty());  // posted, not called on the writer's thread
    ASSERT_TRUE(runMainQueueUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"cameraLabelStyle"});
    // The handler ran only on this thread, the one running the main queue.
    EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});

    // A notice already posted when the subscription ends is not delivered.
    defaults.setString("cameraLabelStyle", "Chinese");
    // The notice for the second write is queued, but the subscription ends before drain runs the
    // queue, so it is dropped.
    subscription.reset();
    dispatch::mainQueue().drain();
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(UserDefaultsTest, ASubscriptionIncludingOtherProcessesHearsTheirWritesWithoutARead) {
    UserDefaults defaults("com.example.Watched");
    defaults.setString("cameraLabelStyle", "XYZ");
    std::vector<std::string> seen;
    auto subscription = defaults.subscribeIncludingOtherProcesses([&](const std::string& key) { seen.push_back(key); });

    inAnotherProcess([] { UserDefaults("com.example.Watched").setString("cameraLabelStyle", "English"); });
    // No read happens here, so the subscription itself must watch the file and post the notice to
    // the main queue.
    ASSERT_TRUE(runMainQueueUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"cameraLabelStyle"});

    // A domain whose folder does not exist yet: its creation and the first file are seen.
    test::TempDir fresh;
    // The config folder is missing when the subscription starts, so the watch must follow the
    // folder's creation before the file can be seen.
    test::ScopedEnv elsewhere{"XDG_CONFIG_HOME", fresh.str() + "/not/yet"};
    UserDefaults later("com.example.Later");
    std::vector<std::string> laterSeen;
    auto laterSubscription =
        later.subscribeIncludingOtherProcesses([&](const std::string& key) { laterSeen.push_back(key); });
    inAnotherProcess([] { UserDefaults("com.example.Later").setBool("stepDefaultWireframeEnabled", true); });
    ASSERT_TRUE(runMainQueueUntil([&] { return !laterSeen.empty(); }));
    EXPECT_EQ(laterSeen, std::vector<std::string>{"stepDefaultWireframeEnabled"});
}

TEST_F(UserDefaultsTest, AWriteKeepsWhatAnotherProcessWroteMeanwhile) {
    UserDefaults defaults("com.example.Merge");
    defaults.setString("mine", "a");
    inAnotherProcess([] { UserDefaults("com.example.Merge").setString("theirs", "b"); });
    // This write must reread the file before saving; otherwise the stale view in this process
    // would wipe out "theirs".
    defaults.setString("mine", "c");
    auto stored = decodePropertyList(*readFile(fileOf("com.example.Merge")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored->asDictionary()->at("theirs").asString(), "b");
    EXPECT_EQ(*stored->asDictionary()->at("mine").asString(), "c");
}

// A file that cannot be read is kept aside, as it was, before a write replaces it: the
// settings it holds may still be recovered from it.
TEST_F(UserDefaultsTest, AnUnreadableFileReadsAsEmptyAndIsKeptAsideBeforeTheNextWrite) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string content;
        off_t sparseSize = 0;  // when set, the file is extended to this size (holes)
    };
    const Case cases[] = {
        {"damaged binary", "bplist00 damaged"},
        {"NUL inside a text", "<plist><dict><key>a</key><string>a\0</string></dict></plist>"s},
        {"key not UTF-8", "<plist><dict><key>\x89</key><string>x</string></dict></plist>"},
        {"not a dictionary", "<plist><array/></plist>"},
        {"far too large", "<plist><dict><key>a</key><string>b</string></dict></plist>", 300 << 20},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own domain, so state shared among objects of a domain cannot carry
        // over from one case to the next.
        const std::string domain = "com.example.Damaged" + std::to_string(index++);
        const std::string path = config.write("orvalis/" + domain + ".plist", c.content);
        if (c.sparseSize) {
            // truncate extends the file with a hole and writes no data.
            ASSERT_EQ(::truncate(path.c_str(), c.sparseSize), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        LogCapture log;
        UserDefaults defaults(domain);
        // Content from the damaged file must not appear as keys.
        EXPECT_FALSE(defaults.hasKey("a"));
        defaults.setBool("fresh", true);

        EXPECT_TRUE(UserDefaults(domain).boolForKey("fresh"));
        auto stored = readFile(path);
        ASSERT_TRUE(stored);
        auto decoded = decodePropertyList(*stored);
        ASSERT_TRUE(decoded);
        // Only "fresh" is stored; nothing from the damaged file is carried over.
        EXPECT_EQ(decoded->asDictionary()->size(), 1u);
        struct stat aside {};
        ASSERT_EQ(::stat((path + ".damaged").c_str(), &aside), 0);
        // The same inode and size show the file was renamed aside, not copied.
        EXPECT_EQ(aside.st_ino, before.st_ino);
        EXPECT_EQ(aside.st_size, before.st_size);
        // The sparse file's contents are not compared, to avoid reading hundreds of megabytes.
        if (!c.sparseSize) {
            auto kept = readFile(path + ".damaged");
            ASSERT_TRUE(kept);
            EXPECT_EQ(std::string(kept->begin(), kept->end()), c.content);
        }
        bool logged = false;
        for (const auto& message : log.messages("UserDefaults"))
            logged = logged || message.find(domain + ".plist.damaged") != std::string::npos;
        EXPECT_TRUE(logged);
    }
}

// A file damaged again later is kept beside the copy kept the first time, never over it.
TEST_F(UserDefaultsTest, ASecondUnreadableFileKeepsTheFirstCopy) {
    const std::string path = config.write("orvalis/com.example.Twice.plist", "bplist00 first damage");
    UserDefaults("com.example.Twice").setBool("fresh", true);
    config.write("orvalis/com.example.Twice.plist", "bplist00 second damage");
    UserDefaults("com.example.Twice").setBool("fresh", true);
    EXPECT_EQ(test::readText(path + ".damaged"), "bplist00 first damage");
    // The second damaged file takes the next numbered name, leaving the first copy untouched.
    EXPECT_EQ(test::readText(path + ".damaged-2"), "bplist00 second damage");
    EXPECT_TRUE(UserDefaults("com.example.Twice").boolForKey("fresh"));
}

// A settings file whose one key is UTF-16 text holding U+0000, with the text's length
// written as an integer of 16 bytes (a 70-byte file) or 32 bytes, once aborted the reader
// and so the program at every launch. Read in a child process: it must count as damaged,
// be kept aside, and let the child end normally.
TEST_F(UserDefaultsTest, ASettingsFileWithANulKeyOfAWideLengthIsKeptAsideNotFatal) {
    // Exponents 4 and 5 give the 16- and 32-byte length widths described above.
    for (const unsigned exponent : {4u, 5u}) {
        SCOPED_TRACE(exponent);
        const std::string file = test::nulKeyWithWideLength(exponent);
        const std::string domain = "com.example.Wide" + std::to_string(exponent);
        const std::string path = config.write("orvalis/" + domain + ".plist", file);
        // The file is read in a child process so that an abort appears as an abnormal exit in
        // inAnotherProcess instead of ending the whole test run.
        inAnotherProcess([&] {
            UserDefaults defaults(domain);
            // Neither the key with its NUL nor the key cut at the NUL may be present.
            const bool empty = !defaults.hasKey(std::string("a\0", 2)) && !defaults.hasKey("a");
            defaults.setBool("fresh", true);
            if (!empty || !fileExists(path + ".damaged") || !UserDefaults(domain).boolForKey("fresh")) _exit(1);
        });
        auto kept = readFile(path + ".damaged");
        ASSERT_TRUE(kept);
        EXPECT_EQ(std::string(kept->begin(), kept->end()), file);
    }
}

// When the unreadable file cannot be moved aside, it is not overwritten either.
TEST_F(UserDefaultsTest, AnUnreadableFileThatCannotBeKeptAsideIsNotOverwritten) {
    const std::string path = config.write("orvalis/com.example.Stuck.plist", "bplist00 damaged");
    // Every name for a kept copy is taken; one of them by a folder.
    config.write("orvalis/com.example.Stuck.plist.damaged/keep", "x");
    // Together with the folder at the .damaged name, these copies take every name up to
    // kDamagedCopiesLimit, leaving no free name.
    for (int copy = 2; copy <= kDamagedCopiesLimit; ++copy)
        config.write("orvalis/com.example.Stuck.plist.damaged-" + std::to_string(copy), "earlier");
    UserDefaults defaults("com.example.Stuck");
    defaults.setBool("fresh", true);
    auto kept = readFile(path);
    ASSERT_TRUE(kept);
    // The write must leave the damaged file byte for byte as it was.
    EXPECT_EQ(std::string(kept->begin(), kept->end()), "bplist00 damaged");
}

// Text that would be stored altered (a Latin-1 folder name) is refused with a log line; it
// neither reaches the file nor blocks the writes that follow.
TEST_F(UserDefaultsTest, TextThatIsNotUtf8IsRefusedAndLaterWritesStillSave) {
    LogCapture log;
    UserDefaults defaults("com.example.Latin");
    defaults.setString("folder", "/home/u/r\xC3\xA9sum\xC3\xA9s");
    // This string is refused, so the earlier value stays.
    defaults.setString("folder", "/home/u/r\xE9sum\xE9s");
    // A key that is not UTF-8 is refused the same way.
    defaults.setBool("\xBD", true);
    defaults.setBool("later", true);

    EXPECT_EQ(defaults.stringForKey("folder"), "/home/u/r\xC3\xA9sum\xC3\xA9s");
    EXPECT_FALSE(defaults.hasKey("\xBD"));
    auto stored = decodePropertyList(*readFile(fileOf("com.example.Latin")));
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(*stored->asDictionary()->at("folder").asString(), "/home/u/r\xC3\xA9sum\xC3\xA9s");
    EXPECT_EQ(stored->asDictionary()->at("later").asBool(), true);
    // The two keys are "folder" and "later"; the refused key was never stored.
    EXPECT_EQ(stored->asDictionary()->size(), 2u);
    bool logged = false;
    for (const auto& message : log.messages("UserDefaults"))
        logged = logged || message.find("not valid UTF-8") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(UserDefaultsTest, SuitesRefuseEmptyNamesAndTheApplicationsOwnIdentifier) {
    test::TempDir bundles;
    bundles.write("Orvalis.app/Info.plist",
                  "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.velmorrow.Orvalis</string>"
                  "</dict></plist>");
    Bundle::setMainBundlePath(bundles.str() + "/Orvalis.app");
    // An empty name and the main bundle's own identifier both give nullptr.
    EXPECT_EQ(UserDefaults::suite(""), nullptr);
    EXPECT_EQ(UserDefaults::suite("com.velmorrow.Orvalis"), nullptr);
    auto suite = UserDefaults::suite("group.com.velmorrow.Orvalis");
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite->domain(), "group.com.velmorrow.Orvalis");
    suite->setBool("x", true);
    // A suite keeps its file in the same folder, under its own domain name.
    EXPECT_TRUE(fileExists(fileOf("group.com.velmorrow.Orvalis")));
    Bundle::setMainBundlePath("");
}

TEST_F(UserDefaultsTest, ADomainNameCannotLeaveTheDefaultsFolder) {
    UserDefaults defaults("../escape/x");
    defaults.setBool("k", true);
    EXPECT_FALSE(fileExists(config.str() + "/escape/x.plist"));
    // The domain is escaped into one file name inside orvalis: the leading dot and each slash are
    // percent-encoded, so ".." cannot climb out of the folder.
    EXPECT_TRUE(fileExists(config.str() + "/orvalis/%2E.%2Fescape%2Fx.plist"));
}

}  // namespace
}  // namespace orvalis
