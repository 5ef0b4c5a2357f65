// Lossy UTF-8 decoding: well-formed text passes unchanged; each ill-formed sequence becomes
// one replacement character, a letter cut short included.

#include <gtest/gtest.h>

#include "platform/foundation/Text.h"

namespace orvalis {
namespace {

// Each case pairs raw input bytes with the expected decoded text. A letter that is cut short
// becomes one replacement for its whole prefix. Overlong forms, surrogates and values above
// U+10FFFF become one replacement per byte.
TEST(Utf8LossyTest, ReplacesEachIllFormedSequenceOnce) {
    // One replacement character. Each expected text holds one copy of it for each ill-formed
    // sequence.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"ascii", "plain", "plain"},
        {"letters of every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"two-byte letter cut at the end", "ab\xC3", "ab" + r},
        {"three-byte letter cut after two bytes", "ab\xE2\x82", "ab" + r},
        {"four-byte letter cut after three bytes", "\xF0\x9F\x98", r},
        {"cut letter followed by text", "\xE2\x82z", r + "z"},
        {"stray continuation bytes", "\x80\x80", r + r},
        {"overlong form", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"invalid lead", "\xFF" "a", r + "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8Lossy(c.bytes), c.text);
        // The validator agrees with the decoder: input is valid exactly when lossy decoding gives
        // back the same bytes.
        EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.text);
    }
}

}  // namespace
}  // namespace orvalis
