#pragma once
// Shared helpers for the project's tests.

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvalis::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes `content` to `relative` (creating folders) and returns the full path.
    std::string write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the object's lifetime, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

// tests/data of the source tree.
std::filesystem::path testDataDir();
// tests/data/models: the real glTF models the tests load, with their licences.
std::filesystem::path modelsDir();
// tests/data/reference-renders: an independent renderer's thumbnails of those models and
// the framing it measured (render-log.json).
std::filesystem::path referenceRendersDir();
std::string readText(const std::filesystem::path& path);
// The bytes this process has read through read() and its kin so far (all threads).
std::uint64_t bytesReadByThisProcess();

// Bookmark data as an earlier version made it, which carries no seal: the path, device and
// inode of the item at `path` (which must exist).
std::vector<std::uint8_t> unsealedBookmarkData(const std::string& path, bool securityScoped);

// Makes a named pipe (FIFO) at `path`, with its folders.
void makeFifo(const std::filesystem::path& path);
// Runs `call` on a thread of its own; true when it returned within `limit`. A call still
// waiting on the pipe `fifo` then is released (the pipe gets a writer that closes at once,
// as often as needed), so that the thread ends before this returns false.
bool returnsWithin(std::chrono::milliseconds limit, const std::function<void()>& call,
                   const std::filesystem::path& fifo);

}  // namespace orvalis::test

namespace orvalis::test {

// A temporary home for code that finds the user's folders: $HOME, $XDG_DATA_HOME and
// $XDG_CONFIG_HOME point into it, and so does the real-home lookup (which otherwise reads
// the password database), so that nothing reads or writes the real home folder.
class IsolatedHome {
public:
    IsolatedHome();
    ~IsolatedHome();
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;
    std::string str() const { return dir_.str(); }

private:
    TempDir dir_;
    ScopedEnv home_;
    ScopedEnv data_;
    ScopedEnv config_;
};

}  // namespace orvalis::test
