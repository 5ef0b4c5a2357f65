/*
 * Seals model identifiers into URL tokens with AES-128-GCM and opens them again, reading the key
 * and host from the standard user defaults on every call. link trims and checks the identifier and
 * region, encryptToken reads the key and seals, and the Base64 result is appended to the host and
 * path. decryptToken runs the reverse: Base64 decode, key read, then opening with the tag check.
 * Key, sealing and opening failures are logged through one shared logger; malformed input returns
 * none without a line.
 */
#include "common-core/MakerWorldModelLink.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <vector>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common-core/AppLog.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/TextTrim.h"
#include "platform/foundation/UserDefaults.h"

namespace orvalis::MakerWorldModelLink {
namespace {

// Sizes of the AES-128 key and of GCM's nonce and full tag; seal and openSealed lay tokens out by
// them.
constexpr std::size_t kKeySize = 16;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<unsigned char, kKeySize>;

// Built on first use and shared by every call; function-local static initialisation runs once even
// across threads.
const Logger& cryptoLog() {
    static const Logger logger = AppLog::logger("CryptoUtils");
    return logger;
}

// The reason an operation failed; goes into the log line, never holding key or text.
struct Failure {
    std::string reason;
};

// Takes the oldest queued OpenSSL error for the reason, then empties the queue so a later failure
// does not report a stale code.
std::string openSSLReason(const char* step) {
    std::string reason = step;
    if (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        reason += ": ";
        reason += buffer;
    }
    ERR_clear_error();
    return reason;
}

// The configured key: exactly 16 ASCII characters, taken as the raw AES-128 key.
std::optional<Key> configuredKey(std::string& reason) {
    const auto text = UserDefaults::standard().stringForKey(keySetting);
    if (!text) {
        reason = "the model link key is not configured";
        return std::nullopt;
    }
    // Checking bytes and ASCII together makes the 16-character rule exact; e.g. 15 ASCII letters
    // plus one accented letter are 17 bytes and fail.
    const bool ascii = std::all_of(text->begin(), text->end(), [](char c) { return (c & 0x80) == 0; });
    if (text->size() != kKeySize || !ascii) {
        reason = "the model link key is not 16 ASCII characters";
        return std::nullopt;
    }
    Key key;
    std::copy(text->begin(), text->end(), key.begin());
    return key;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// nonce ‖ ciphertext ‖ tag, or the reason sealing failed.
std::optional<Bytes> seal(const Key& key, std::string_view plaintext, std::string& reason) {
    // One buffer holds the whole token; e.g. a 6-byte identifier gives 12 + 6 + 16 = 34 bytes, as
    // GCM adds no padding.
    Bytes sealed(kNonceSize + plaintext.size() + kTagSize);
    unsigned char* nonce = sealed.data();
    unsigned char* ciphertext = nonce + kNonceSize;
    unsigned char* tag = ciphertext + plaintext.size();
    if (RAND_bytes(nonce, kNonceSize) != 1) {
        reason = openSSLReason("no random nonce");
        return std::nullopt;
    }
    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The nonce length is set before the key and nonce are supplied; the && chain stops at the
    // first failing step.
    const bool sealedOK =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), ciphertext, &length, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), ciphertext + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    if (!sealedOK) {
        reason = openSSLReason("AES-GCM sealing failed");
        return std::nullopt;
    }
    return sealed;
}

std::optional<Bytes> openSealed(const Key& key, const Bytes& sealed, std::string& reason) {
    // Under 28 bytes there is no room for nonce and tag; exactly 28 bytes opens to an empty
    // plaintext.
    if (sealed.size() < kNonceSize + kTagSize) {
        reason = "the token holds " + std::to_string(sealed.size()) + " bytes, fewer than a nonce and a tag";
        return std::nullopt;
    }
    const unsigned char* nonce = sealed.data();
    const unsigned char* ciphertext = nonce + kNonceSize;
    const std::size_t ciphertextSize = sealed.size() - kNonceSize - kTagSize;
    Bytes tag(sealed.end() - kTagSize, sealed.end());
    Bytes plaintext(ciphertextSize);
    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool prepared =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), plaintext.data(), &length, ciphertext, static_cast<int>(ciphertextSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
    if (!prepared) {
        reason = openSSLReason("AES-GCM opening failed");
        return std::nullopt;
    }
    // GCM verifies the tag only here, so a failure means a wrong key or altered data, and the
    // bytes written earlier are discarded.
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + length, &length) != 1) {
        ERR_clear_error();
        reason = "authentication failed (wrong key or altered token)";
        return std::nullopt;
    }
    return plaintext;
}

bool startsWithFMI(std::string_view text) {
    if (text.size() < 3) return false;
    return std::toupper(static_cast<unsigned char>(text[0])) == 'F' &&
           std::toupper(static_cast<unsigned char>(text[1])) == 'M' &&
           std::toupper(static_cast<unsigned char>(text[2])) == 'I';
}

// A host name (letters, digits, "-", "." and an optional ":port", or a bracketed IPv6
// literal), so that a setting cannot change the link's path or authority.
bool isPlainHost(std::string_view host) {
    if (host.empty()) return false;
    // Checked character by character; e.g. "example.org:8443" passes, while "example.org/x" or
    // "user@host" fails.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
    });
}

}  // namespace

std::optional<std::string> encryptToken(std::string_view plaintext) {
    std::string reason;
    const auto key = configuredKey(reason);
    // A missing key skips sealing, and the key step's reason is kept for the log line.
    const auto sealed = key ? seal(*key, plaintext, reason) : std::nullopt;
    if (!sealed) {
        cryptoLog().error("加密失败: %@", {reason});
        return std::nullopt;
    }
    // Base64 of the raw token; e.g. the 34 bytes of a 6-byte identifier become 48 characters.
    return base64Encode(*sealed);
}

std::optional<std::string> decryptToken(std::string_view token) {
    const auto sealed = base64Decode(token);
    // Text that cannot be decoded returns none before the key is read, so it leaves no log line.
    if (!sealed) return std::nullopt;
    std::string reason;
    const auto key = configuredKey(reason);
    const auto plaintext = key ? openSealed(*key, *sealed, reason) : std::nullopt;
    if (!plaintext) {
        cryptoLog().error("解密失败: %@", {reason});
        return std::nullopt;
    }
    std::string text(plaintext->begin(), plaintext->end());
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

std::optional<Url> link(std::string_view modelId, std::string_view region) {
    const std::string_view trimmed = TextTrim::trimmed(modelId);
    // Trimmed first, so " 123 " is sealed as "123" and the FMI check sees the trimmed text.
    if (trimmed.empty() || startsWithFMI(trimmed)) return std::nullopt;
    if (region != "CN" && region != "US") return std::nullopt;
    // The token is made before the host is checked, so a missing key is logged even when no host
    // is set.
    const auto token = encryptToken(trimmed);
    if (!token) return std::nullopt;
    const auto host = UserDefaults::standard().stringForKey(hostSetting);
    if (!host || !isPlainHost(*host)) return std::nullopt;
    return Url::parse("https://" + *host + std::string(linkPath) + *token);
}

}  // namespace orvalis::MakerWorldModelLink

