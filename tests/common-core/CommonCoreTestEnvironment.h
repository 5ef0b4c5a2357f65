#pragma once
// The process-wide setting of the common-core tests: user defaults and the application
// group's container live in temporary folders, and the main bundle is a test bundle, all
// set up before the first test so that nothing reaches the real home folder.

#include <map>
#include <optional>
#include <string>

namespace orvalis::test {

inline constexpr const char* kTestBundleIdentifier = "com.velmorrow.Orvalis.CommonCoreTests";

// Points the main bundle at a fresh bundle folder whose information dictionary holds
// `info` (text values) plus the test identifier unless `info` names another one.
void useTestBundle(const std::map<std::string, std::string>& info);
// The test bundle with version "1.0" (build "100").
void useDefaultTestBundle();

// $XDG_DATA_HOME and $XDG_CONFIG_HOME of the test process.
std::string testDataHome();
std::string testConfigHome();

}  // namespace orvalis::test
