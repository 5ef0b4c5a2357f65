#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace orvalis {
namespace {

TEST(UuidTest, RandomIdentifiersAreVersion4AndDistinct) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        const std::string text = uuid.string();
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
        EXPECT_EQ(uuid, uuid);
    }
    EXPECT_NE(Uuid::random(), Uuid::random());
}

}  // namespace
}  // namespace orvalis
