#pragma once
// The two site host names the snapshot tests configure, set for the life of one object.

#include "common-core/SnapshotSourceHost.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis::test {

inline constexpr const char* kPrintablesHost = "printables.test";
inline constexpr const char* kMakerWorldHost = "makerworld.test";

class ScopedSnapshotHosts {
public:
    ScopedSnapshotHosts() {
        UserDefaults::standard().setString(printablesHostKey, kPrintablesHost);
        UserDefaults::standard().setString(makerworldHostKey, kMakerWorldHost);
    }
    ~ScopedSnapshotHosts() {
        UserDefaults::standard().removeObject(printablesHostKey);
        UserDefaults::standard().removeObject(makerworldHostKey);
    }
};

}  // namespace orvalis::test
