/*
 * Checks the Base64 encoder and decoder against known pairs that cover each padding length, a
 * round trip of all 256 byte values, and a set of malformed strings that must decode to an empty
 * optional instead of partial bytes.
 */
#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64Test, RoundTripsEveryPaddingLength) {
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(base64Encode(bytesOf(c.plain)), c.encoded);
        EXPECT_EQ(base64Decode(c.encoded), bytesOf(c.plain));
    }
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64Test, RejectsMalformedText) {
    // Each string breaks one rule: short or excess padding, missing padding, a newline or space,
    // characters outside the standard alphabet, or padding at the front or middle.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm 9v", "Zm-v", "Zm9_", "=Zm9", "Zg==Zg==", "Z=g="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(base64Decode(bad).has_value());
    }
}

}  // namespace
}  // namespace orvalis
