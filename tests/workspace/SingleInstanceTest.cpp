// One running viewer: a later launch's files reach the first instance on its main queue; a
// stale socket is replaced; a socket that is not the user's own is never used.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/workspace/SingleInstance.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Logger.h"
#include "support/TestSupport.h"

namespace orvalis::workspace {
namespace {

namespace fs = std::filesystem;

// Receives what later launches hand over, on the main queue.
struct Received {
    std::vector<std::vector<std::string>> launches;
    std::thread::id thread;
    SingleInstance::Handler handler() {
        return [this](std::vector<std::string> paths) {
            thread = std::this_thread::get_id();
            launches.push_back(std::move(paths));
        };
    }
    void waitFor(size_t count) {
        dispatch::mainQueue().runUntil([&] { return launches.size() >= count; });
    }
};

TEST(SingleInstanceTest, ALaterLaunchHandsItsFilesToTheFirst) {
    const test::TempDir folder;
    const std::string socket = folder.str() + "/viewer.socket";
    Received received;
    auto instance = SingleInstance::listen(socket, received.handler());
    ASSERT_TRUE(instance) << instance.error().message;

    // From another thread, as another process would: the main thread runs the handler.
    std::thread launch([&] {
        EXPECT_TRUE(SingleInstance::forward(socket, {"/models/a b.gltf", "/models/\"quoted\".gltf"}));
        EXPECT_TRUE(SingleInstance::forward(socket, {}));
    });
    received.waitFor(2);
    launch.join();
    ASSERT_EQ(received.launches.size(), 2u);
    EXPECT_EQ(received.launches[0], (std::vector<std::string>{"/models/a b.gltf", "/models/\"quoted\".gltf"}));
    EXPECT_TRUE(received.launches[1].empty());  // a launch without files: reopen
    EXPECT_EQ(received.thread, std::this_thread::get_id());

    // A second listener on the same socket is refused while the first lives.
    const auto second = SingleInstance::listen(socket, received.handler());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().domain, SingleInstance::kErrorDomain);
    EXPECT_EQ(second.error().code, SingleInstance::kAlreadyListening);
    instance->reset();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(SingleInstance::forward(socket, {"/x.gltf"}));
}

TEST(SingleInstanceTest, AStaleSocketIsReplaced) {
    const test::TempDir folder;
    const std::string socket = folder.str() + "/viewer.socket";
    {
        // A socket file that nobody listens on, as a crashed instance leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(fs::is_socket(socket));
    EXPECT_FALSE(SingleInstance::forward(socket, {"/x.gltf"}));
    Received received;
    auto instance = SingleInstance::listen(socket, received.handler());
    ASSERT_TRUE(instance) << instance.error().message;
    std::thread launch([&] { EXPECT_TRUE(SingleInstance::forward(socket, {"/y.gltf"})); });
    received.waitFor(1);
    launch.join();
    EXPECT_EQ(received.launches.front(), std::vector<std::string>{"/y.gltf"});
}

TEST(SingleInstanceTest, APathThatIsNotTheUsersSocketIsNeverUsed) {
    const test::TempDir folder;
    const std::string notASocket = folder.write("viewer.socket", "planted");
    EXPECT_FALSE(SingleInstance::forward(notASocket, {"/x.gltf"}));
    const auto refused = SingleInstance::listen(notASocket, [](std::vector<std::string>) {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, SingleInstance::kNotOwnSocket);
    EXPECT_EQ(test::readText(notASocket), "planted");

    if (::geteuid() != 0) return;  // only the super-user can make a socket of another user's
    Received received;
    const std::string socket = folder.str() + "/other.socket";
    auto instance = SingleInstance::listen(socket, received.handler());
    ASSERT_TRUE(instance);
    ASSERT_EQ(::chown(socket.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(SingleInstance::forward(socket, {"/x.gltf"}));
    EXPECT_FALSE(SingleInstance::listen(socket, received.handler()));
    EXPECT_TRUE(fs::exists(socket));
}

TEST(SingleInstanceTest, RelativeArgumentsBecomeAbsolute) {
    EXPECT_EQ(SingleInstance::absolutePaths({"a.gltf", "/b/c.gltf", "file:///d.gltf", "", "e/f.gltf"}, "/w"),
              (std::vector<std::string>{"/w/a.gltf", "/b/c.gltf", "file:///d.gltf", "/w/e/f.gltf"}));
}

// A connection to `socket` that sends `first` and then nothing, as a hung or slow client
// holds it.
FileDescriptor silentConnection(const std::string& socket, const std::string& first = {}) {
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd.get(), first.data(), first.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(first.size()))
        return FileDescriptor(-1);
    return fd;
}

// Silent clients hold up no launch: a real one, after them, is taken at once, while they are
// all still connected (and its files arrive once); each silent one is closed by the instance
// when its time is up. One of them has sent the first byte of a launch's message, so that
// the instance has something to read from it before it falls silent.
TEST(SingleInstanceTest, SilentConnectionsDoNotHoldUpALaunch) {
    const test::TempDir folder;
    const std::string socket = folder.str() + "/viewer.socket";
    Received received;
    auto instance = SingleInstance::listen(socket, received.handler());
    ASSERT_TRUE(instance) << instance.error().message;

    // After the instance: closed before it goes, also when a check below ends the test.
    std::vector<FileDescriptor> silent;
    for (const char* first : {"", "", "", "L"}) {
        silent.push_back(silentConnection(socket, first));
        ASSERT_GE(silent.back().get(), 0);
    }
    // Once the instance has read the byte (none is left unread on this side), it has taken
    // every silent connection: the launch comes after them all.
    const auto byteTaken = [&] {
        int unread = 0;
        return ::ioctl(silent.back().get(), SIOCOUTQ, &unread) == 0 && unread == 0;
    };
    for (int i = 0; i < 1000 && !byteTaken(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(byteTaken()) << "the instance did not read what a client sent";
    bool forwarded = false, launched = false;
    std::thread launch([&] {
        forwarded = SingleInstance::forward(socket, {"/models/a.gltf"});
        // Queued behind the handler's call, which the instance queues before it acknowledges.
        dispatch::mainQueue().async([&] { launched = true; });
    });
    dispatch::mainQueue().runUntil([&] { return launched; });
    launch.join();
    EXPECT_TRUE(forwarded);
    for (const FileDescriptor& fd : silent) {
        // Still open, with nothing to read: the launch did not wait for their time to run out.
        char byte = 0;
        const ssize_t got = ::recv(fd.get(), &byte, 1, MSG_DONTWAIT);
        EXPECT_TRUE(got < 0 && errno == EAGAIN) << "a silent connection was closed before the launch was taken";
    }
    ASSERT_EQ(received.launches.size(), 1u);
    EXPECT_EQ(received.launches[0], std::vector<std::string>{"/models/a.gltf"});

    for (const FileDescriptor& fd : silent) {
        // The instance ends the connection (end of file), well before this side gives up.
        const timeval patience{10, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        char byte = 0;
        EXPECT_EQ(::recv(fd.get(), &byte, 1, 0), 0);
    }
    silent.clear();
    // Neither the silent connections nor their end count as launches.
    std::thread later([&] { EXPECT_TRUE(SingleInstance::forward(socket, {})); });
    received.waitFor(2);
    later.join();
    ASSERT_EQ(received.launches.size(), 2u);
    EXPECT_TRUE(received.launches[1].empty());
}

// A launch counts as handed over only once the instance's main queue has its files: until
// then it has no answer (here the main queue does not run at first).
TEST(SingleInstanceTest, ALaunchIsAnsweredOnlyOnceTheMainQueueTookItsFiles) {
    const test::TempDir folder;
    const std::string socket = folder.str() + "/viewer.socket";
    Received received;
    auto instance = SingleInstance::listen(socket, received.handler());
    ASSERT_TRUE(instance) << instance.error().message;

    auto launch = std::async(std::launch::async, [&] { return SingleInstance::forward(socket, {"/models/a.gltf"}); });
    EXPECT_EQ(launch.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    received.waitFor(1);
    EXPECT_TRUE(launch.get());
    EXPECT_EQ(received.launches, (std::vector<std::vector<std::string>>{{"/models/a.gltf"}}));
}

// An instance that stops taking launches (it has decided to end) leaves the socket's path at
// once to the next launch, and lets a launch it read but did not take go unanswered without
// holding it up: that launch opens its files itself, and the ending instance never does.
TEST(SingleInstanceTest, AnInstanceThatStopsTakingLaunchesLetsTheirFilesOpenElsewhere) {
    const test::TempDir folder;
    const std::string socket = folder.str() + "/viewer.socket";
    Received received;
    auto instance = SingleInstance::listen(socket, received.handler());
    ASSERT_TRUE(instance) << instance.error().message;

    auto waiting = std::async(std::launch::async, [&] { return SingleInstance::forward(socket, {"/models/a.gltf"}); });
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    (*instance)->stopListening();
    // Answered (no) well before the launch's own 2 s time-out.
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(1500)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    dispatch::mainQueue().drain();
    EXPECT_TRUE(received.launches.empty());

    // The next launch finds nobody and becomes the instance while the old one still ends.
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(SingleInstance::forward(socket, {"/models/b.gltf"}));
    Received next;
    auto successor = SingleInstance::listen(socket, next.handler());
    ASSERT_TRUE(successor) << successor.error().message;
    instance->reset();
    EXPECT_TRUE(fs::is_socket(socket));  // the old instance's end leaves the new socket alone
    std::thread later([&] { EXPECT_TRUE(SingleInstance::forward(socket, {"/models/c.gltf"})); });
    next.waitFor(1);
    later.join();
    EXPECT_EQ(next.launches, (std::vector<std::vector<std::string>>{{"/models/c.gltf"}}));
    EXPECT_TRUE(received.launches.empty());
}

TEST(SingleInstanceTest, TheDefaultSocketIsInAPrivateFolder) {
    const test::TempDir runtime;
    const test::TempDir temporary;
    const test::ScopedEnv tmp("TMPDIR", temporary.str());
    fs::permissions(runtime.path(), fs::perms::owner_all);
    {
        const test::ScopedEnv variable("XDG_RUNTIME_DIR", runtime.str());
        EXPECT_EQ(SingleInstance::defaultSocketPath().value(), runtime.str() + "/orvalis-viewer.socket");
    }
    fs::permissions(runtime.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const test::ScopedEnv open("XDG_RUNTIME_DIR", runtime.str());
    const std::string fallbackFolder = temporary.str() + "/orvalis-" + std::to_string(::getuid());
    const auto fallback = SingleInstance::defaultSocketPath();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*fallback, fallbackFolder + "/orvalis-viewer.socket");
    EXPECT_EQ(fs::status(fallbackFolder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A fallback folder that someone else set up (here: a link to an open folder, or a folder
// open to others) is refused, and the log says that every launch now runs on its own.
TEST(SingleInstanceTest, ARefusedFallbackFolderIsLogged) {
    const test::TempDir temporary;
    const test::ScopedEnv tmp("TMPDIR", temporary.str());
    const test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    const std::string fallbackFolder = temporary.str() + "/orvalis-" + std::to_string(::getuid());
    fs::create_directories(temporary.path() / "planted");
    fs::permissions(temporary.path() / "planted", fs::perms::all);
    const std::function<void()> squat[] = {
        [&] { fs::create_directory_symlink(temporary.path() / "planted", fallbackFolder); },
        [&] {
            fs::remove(fallbackFolder);
            fs::create_directory(fallbackFolder);
            fs::permissions(fallbackFolder, fs::perms::all);
        },
    };
    for (const auto& arrange : squat) {
        arrange();
        LogCapture log;
        const auto refused = SingleInstance::defaultSocketPath();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().domain, SingleInstance::kErrorDomain);
        EXPECT_EQ(refused.error().code, SingleInstance::kNoPrivateFolder);
        const auto records = log.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, LogLevel::Error);
        EXPECT_NE(records[0].message.find(fallbackFolder + " is not a private folder of the current user."),
                  std::string::npos)
            << records[0].message;
        EXPECT_NE(records[0].message.find("Each launch runs a viewer of its own."), std::string::npos);
    }
}

}  // namespace
}  // namespace orvalis::workspace
