#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace orvalis::test {

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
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
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
    const auto full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full.string();
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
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

std::uint64_t bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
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
    SystemFolders::setRealHomeSourceForTesting([home] { return std::optional<std::string>(home); });
}

IsolatedHome::~IsolatedHome() { SystemFolders::setRealHomeSourceForTesting({}); }

}  // namespace orvalis::test
