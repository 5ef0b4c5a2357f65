/*
 * Checks the model link helpers. A token is AES-128-GCM sealed under a 16-character key read from
 * user defaults, laid out as a 12-byte nonce, the ciphertext and a 16-byte tag, then Base64
 * encoded. A link is https, the configured host, a fixed path and the token. The fixture stores a
 * key and a host before each test and removes both after it, and tests swap them to reach the
 * failure paths. Failures are checked through the CryptoUtils log: one line per failed seal or
 * open, and nothing for malformed Base64 or text that is not UTF-8.
 */
#include <set>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include "common-core/MakerWorldModelLink.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis {
namespace {

namespace Link = MakerWorldModelLink;

// Exactly 16 ASCII bytes, the key length AES-128 requires. kOtherKey has the same length with
// other bytes.
constexpr const char* kKey = "k3y-0f-16-chars!";
constexpr const char* kOtherKey = "another16charKEY";
constexpr const char* kHost = "links.example.test";
const std::string kLinkBase = std::string("https://") + kHost + "/makerworld/model/";

class MakerWorldModelLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standard().setString(Link::keySetting, kKey);
        UserDefaults::standard().setString(Link::hostSetting, kHost);
    }
    void TearDown() override {
        UserDefaults::standard().removeObject(Link::keySetting);
        UserDefaults::standard().removeObject(Link::hostSetting);
    }
    // rfind at position 0 matches only at the start, so a link with another scheme, host or path
    // fails here before the token is cut out.
    static std::string tokenOf(const Url& link) {
        const std::string text = link.absoluteString();
        EXPECT_EQ(text.rfind(kLinkBase, 0), 0u) << text;
        return text.substr(kLinkBase.size());
    }
};

// A token sealed here with OpenSSL directly, with a chosen nonce, in the documented layout
// nonce ‖ ciphertext ‖ tag.
std::string sealIndependently(const std::string& key, const std::vector<std::uint8_t>& nonce, const std::string& text) {
    // The nonce occupies the first 12 bytes of out. The ciphertext follows it, and the last 16
    // bytes are left for the tag. GCM adds no padding, so Final writes nothing past the
    // ciphertext.
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::vector<std::uint8_t> out(nonce);
    out.resize(nonce.size() + text.size() + 16);
    int length = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       nonce.data());
    EVP_EncryptUpdate(context, out.data() + 12, &length, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    EVP_EncryptFinal_ex(context, out.data() + 12 + length, &length);
    // The tag goes right after the ciphertext, at offset 12 plus the text length.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 12 + text.size());
    EVP_CIPHER_CTX_free(context);
    return base64Encode(out);
}

TEST_F(MakerWorldModelLinkTest, TokensOpenToTheirPlaintext) {
    // The texts cover empty, multi-byte UTF-8 and 1000 bytes. Decoded tokens are 12 + n + 16
    // bytes, which is 28 for the empty text and 35 for 1234567.
    for (const std::string& text : std::vector<std::string>{"", "1234567", "US-998877", "模型 ✓", std::string(1000, 'x')}) {
        SCOPED_TRACE(text.substr(0, 20));
        const auto token = Link::encryptToken(text);
        ASSERT_TRUE(token);
        const auto bytes = base64Decode(*token);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), 12 + text.size() + 16);
        EXPECT_EQ(Link::decryptToken(*token), text);
    }
}

TEST_F(MakerWorldModelLinkTest, TokensFollowTheSharedLayout) {
    // A fixed nonce sealed outside the code under test shows that decryptToken reads the same byte
    // layout and does not depend on its own sealing.
    const std::vector<std::uint8_t> nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Link::decryptToken(sealIndependently(kKey, nonce, "42424242")), "42424242");
    EXPECT_EQ(Link::decryptToken(sealIndependently(kKey, nonce, "")), "");
}

TEST_F(MakerWorldModelLinkTest, EveryTokenHasAFreshNonce) {
    std::set<std::vector<std::uint8_t>> nonces;
    // Twenty tokens of the same text must all have different first 12 bytes, so no nonce repeats.
    for (int i = 0; i < 20; ++i) {
        const auto bytes = base64Decode(*Link::encryptToken("1234567"));
        ASSERT_TRUE(bytes);
        nonces.insert(std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + 12));
    }
    EXPECT_EQ(nonces.size(), 20u);
}

TEST_F(MakerWorldModelLinkTest, AnotherKeyOpensNothingAndLogsOnce) {
    const auto token = Link::encryptToken("secret-model-1");
    ASSERT_TRUE(token);
    // Switching the key after sealing makes the tag check fail on an otherwise intact token.
    UserDefaults::standard().setString(Link::keySetting, kOtherKey);
    LogCapture capture;
    EXPECT_EQ(Link::decryptToken(*token), std::nullopt);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "CryptoUtils");
    EXPECT_EQ(records[0].level, LogLevel::Error);
    EXPECT_EQ(records[0].message, "解密失败: <private>");

    // Restoring the original key opens the same token, which shows the token itself was never
    // damaged.
    UserDefaults::standard().setString(Link::keySetting, kKey);
    EXPECT_EQ(Link::decryptToken(*token), "secret-model-1");
}

TEST_F(MakerWorldModelLinkTest, AlteredOrShortTokensGiveNoneWithOneLine) {
    const auto bytes = base64Decode(*Link::encryptToken("1234567"));
    ASSERT_TRUE(bytes);
    std::vector<std::vector<std::uint8_t>> tokens;
    // For the 35-byte token of 1234567, bytes 0 and 11 are in the nonce, 12 and 18 are the first
    // and last ciphertext bytes, and size-16 and size-1 are the first and last tag bytes. Flipping
    // any one of them must break authentication.
    for (const std::size_t position : {std::size_t{0}, std::size_t{11}, std::size_t{12}, std::size_t{18},
                                       bytes->size() - 16, bytes->size() - 1}) {
        auto altered = *bytes;
        altered[position] ^= 0x01;
        tokens.push_back(altered);
    }
    tokens.emplace_back(bytes->begin(), bytes->begin() + 27);  // one byte short of nonce and tag
    tokens.emplace_back(bytes->begin(), bytes->end() - 1);     // truncated tag
    tokens.emplace_back(bytes->begin(), bytes->begin() + 5);
    tokens.emplace_back();  // "" is valid Base64 of no bytes
    // Each token gets its own capture, so every single failure must write exactly one line.
    for (const auto& token : tokens) {
        SCOPED_TRACE(base64Encode(token));
        LogCapture capture;
        EXPECT_EQ(Link::decryptToken(base64Encode(token)), std::nullopt);
        const auto messages = capture.messages("CryptoUtils");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "解密失败: <private>");
    }
}

TEST_F(MakerWorldModelLinkTest, MalformedBase64AndNonUTF8GiveNoneSilently) {
    const std::string token = *Link::encryptToken("1234567");
    const auto invalidText = Link::encryptToken(std::string("\xFF\xFE\x80", 3));
    ASSERT_TRUE(invalidText);
    LogCapture capture;
    // A trailing newline, a leading space, a dropped last character and @@@@ are all rejected as
    // Base64. The last entry opens, but to bytes that are not UTF-8. None of them may log
    // anything.
    for (const std::string& bad : std::vector<std::string>{token + "\n", " " + token, token.substr(0, token.size() - 1), "@@@@",
                                   *invalidText}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Link::decryptToken(bad), std::nullopt);
    }
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(MakerWorldModelLinkTest, MissingOrMalformedKeyGivesNoneWithOneLine) {
    const auto token = Link::encryptToken("1234567");
    ASSERT_TRUE(token);
    // Covers no key at all, an empty key, 15 and 17 characters, and 16 bytes that are not all
    // ASCII. Each must be refused for sealing and for opening alike.
    const std::optional<std::string> keys[] = {std::nullopt, "", "fifteen-chars!!", "seventeen-chars!!",
                                               "fourteen-chars\xC3\xA9"};  // 16 bytes, not ASCII
    for (const auto& key : keys) {
        SCOPED_TRACE(key.value_or("<none>"));
        if (key)
            UserDefaults::standard().setString(Link::keySetting, *key);
        else
            UserDefaults::standard().removeObject(Link::keySetting);
        LogCapture capture;
        EXPECT_EQ(Link::encryptToken("1234567"), std::nullopt);
        EXPECT_EQ(Link::decryptToken(*token), std::nullopt);
        EXPECT_EQ(Link::link("1234567", "US"), std::nullopt);
        const auto messages = capture.messages("CryptoUtils");
        // Link building writes the same line as a failed encryption, after the lines from the
        // direct seal and open.
        EXPECT_EQ(messages, (std::vector<std::string>{"加密失败: <private>", "解密失败: <private>",
                                                       "加密失败: <private>"}));
    }
}

TEST_F(MakerWorldModelLinkTest, LinkCarriesTheTrimmedIdentifier) {
    const auto bare = Link::link("1234567", "CN");
    const auto padded = Link::link("  1234567 \n", "US");
    ASSERT_TRUE(bare && padded);
    // Both tokens hold the trimmed identifier but differ through their nonces. The region does not
    // enter the plaintext.
    EXPECT_NE(tokenOf(*bare), tokenOf(*padded));
    EXPECT_EQ(Link::decryptToken(tokenOf(*bare)), "1234567");
    EXPECT_EQ(Link::decryptToken(tokenOf(*padded)), "1234567");
    EXPECT_EQ(bare->scheme(), "https");
}

TEST_F(MakerWorldModelLinkTest, IdentifiersRegionsAndHostsThatGiveNoLink) {
    struct Case {
        std::string modelId;
        std::string region;
        bool linked;
    };
    // After trimming, an empty identifier or one starting with FMI in any case gets no link. FMI
    // elsewhere, as in AFMI1 or 12FMI, is allowed. The region must be exactly US or CN, with no
    // other case and no spaces.
    const Case cases[] = {
        {"FMI123", "US", false}, {"fmi123", "US", false},  {"Fmi", "CN", false},    {" \tfMi9", "US", false},
        {"AFMI1", "US", true},   {"12FMI", "CN", true},    {"FM", "US", true},      {"", "US", false},
        {" \n ", "CN", false},   {"123", "cn", false},     {"123", "us", false},    {"123", "EU", false},
        {"123", "", false},      {"123", " US", false},
    };
    LogCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modelId + " / " + c.region);
        EXPECT_EQ(Link::link(c.modelId, c.region).has_value(), c.linked);
    }
    // Identifiers and regions that are refused are not errors, so nothing reaches the log.
    EXPECT_TRUE(capture.records().empty());

    // An empty host, or one carrying a path, a user part or a space, gives no link. So does a
    // missing host setting once it is removed.
    for (const std::string host : {"", "evil.test/redirect?x=", "user@evil.test", "a b"}) {
        SCOPED_TRACE(host);
        UserDefaults::standard().setString(Link::hostSetting, host);
        EXPECT_EQ(Link::link("123", "US"), std::nullopt);
    }
    UserDefaults::standard().removeObject(Link::hostSetting);
    EXPECT_EQ(Link::link("123", "US"), std::nullopt);
}

}  // namespace
}  // namespace orvalis
