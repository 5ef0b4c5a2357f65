/*
 * Checks that random identifiers carry the version-4 and standard-variant bits and never repeat in
 * 64 draws, and that the text form is upper-case hex in five groups that round-trips through the
 * byte constructor.
 */
#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace orvalis {
namespace {

TEST(UuidTest, RandomIdentifiersAreVersion4WithTheStandardVariantAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid id = Uuid::random();
        // The high nibble of byte 6 is the version, and the top two bits of byte 8 are binary 10.
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] >> 6, 2);
        EXPECT_NE(id, Uuid());
        seen.insert(id.uuidString());
    }
    // 64 distinct strings means no two draws collided.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(UuidTest, TextIsUpperCaseHexadecimalInFiveGroups) {
    const Uuid id({0xe6, 0x21, 0xe1, 0xf8, 0xc3, 0x6c, 0x49, 0x5a, 0x93, 0xfc, 0x0c, 0x24, 0x7a, 0x3e, 0x6e, 0x5f});
    EXPECT_EQ(id.uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid().uuidString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Uuid(id.bytes()), id);
}

}  // namespace
}  // namespace orvalis
