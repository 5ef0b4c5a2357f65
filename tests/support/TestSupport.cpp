/*
 * Test helpers for the file system, the environment and the process. They cover a uniquely named
 * temporary folder removed with its contents, an environment variable set for a scope and then
 * restored, and paths of the test data. They also build bookmark data as a binary property list,
 * time a call while unblocking a reader of a named pipe, read the process's count of bytes read,
 * and send the home to a temporary folder.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/foundation/PropertyList.h"

namespace orvalis::test {

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // Tries up to 100 random names, since create_directory returns false when the name exists. The
    // canonical form resolves any link in the temporary folder's path.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("orvalis-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::filesystem::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Adds owner rights to the top folder first, so remove_all can enter it even after a test took
    // them away; errors are ignored.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
    const auto full = path_ / relative;
    // A relative path with subfolders gets its parent folders made; the full path comes back as a
    // string.
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full.string();
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Keeps the old value so the destructor restores it, or unsets the variable when there was
    // none.
    if (const char* old = std::getenv(name)) {
        hadOld_ = true;
        old_ = old;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (hadOld_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::filesystem::path testDataDir() { return ORVALIS_TEST_DATA_DIR; }

std::filesystem::path modelsDir() { return testDataDir() / "models"; }

std::filesystem::path referenceRendersDir() { return testDataDir() / "reference-renders"; }

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::uint8_t> unsealedBookmarkData(const std::string& path, bool securityScoped) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot bookmark " + path);
    // `readOnly` follows `securityScoped`, and the device and inode come from the stat of the
    // path.
    const PropertyList data(PropertyList::Dictionary{
        {"OrvalisBookmark", PropertyList::fromInteger(1)},
        {"path", PropertyList::fromString(path)},
        {"device", PropertyList::fromInteger(static_cast<std::int64_t>(info.st_dev))},
        {"inode", PropertyList::fromInteger(static_cast<std::int64_t>(info.st_ino))},
        {"isDirectory", PropertyList::fromBool(S_ISDIR(info.st_mode))},
        {"securityScoped", PropertyList::fromBool(securityScoped)},
        {"readOnly", PropertyList::fromBool(securityScoped)},
    });
    auto bytes = encodeBinaryPropertyList(data);
    if (!bytes) throw std::runtime_error(bytes.error().message);
    return std::move(*bytes);
}

void makeFifo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the pipe " + path.string());
}

bool returnsWithin(std::chrono::milliseconds limit, const std::function<void()>& call,
                   const std::filesystem::path& fifo) {
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    const bool inTime = returned.wait_for(limit) == std::future_status::ready;
    // A reader blocked in open() or read() on the pipe gets a writer that leaves at once: its
    // open returns and its read sees the end. Only a call that did not return comes here.
    while (returned.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // A non-blocking open for writing fails while no reader has the pipe open, so the loop
        // retries every 50 ms.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    // The loop ends only once the call has returned, so this join does not block.
    worker.join();
    return inTime;
}

std::uint64_t bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    // `rchar` counts the bytes passed to read-like calls, including reads served from the cache.
    while (io >> name >> value)
        if (name == "rchar:") return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

}  // namespace orvalis::test

#include "platform/foundation/SystemFolders.h"

namespace orvalis::test {

IsolatedHome::IsolatedHome()
    : home_("HOME", dir_.str()), data_("XDG_DATA_HOME", dir_.str() + "/.local/share"),
      config_("XDG_CONFIG_HOME", dir_.str() + "/.config") {
    const std::string home = dir_.str();
    // The real-home lookup of SystemFolders now answers the temporary folder, and the destructor
    // clears it with an empty function.
    SystemFolders::setRealHomeSourceForTesting([home] { return std::optional<std::string>(home); });
}

IsolatedHome::~IsolatedHome() { SystemFolders::setRealHomeSourceForTesting({}); }

}  // namespace orvalis::test
