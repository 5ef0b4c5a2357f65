#include "platform/foundation/TextTrim.h"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(TextTrimTest, TrimsWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  Walk  ", "Walk"},
        {"\nRun\r\n", "Run"},
        {"a b", "a b"},                                  // inner space kept
        {"\xC2\xA0Idle\xE3\x80\x80", "Idle"},            // no-break and ideographic space
        {"\xE2\x80\xA8Jump\xE2\x80\xA9", "Jump"},        // line and paragraph separators
        {"\xE2\x81\x9F\xC2\x85", ""},                    // medium mathematical space, NEL
        {"\xE5\x8A\xA8\xE7\x94\xBB", "\xE5\x8A\xA8\xE7\x94\xBB"},  // CJK letters untouched
        {"\xC2", "\xC2"},                                // a cut sequence is not white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextTrim::trimmed(c.text), c.expected);
    }
}

}  // namespace
}  // namespace orvalis
