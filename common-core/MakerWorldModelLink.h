#pragma once
// Links to the maker's web page for a MakerWorld model: the model identifier travels
// sealed with AES-128-GCM in a token, Base64 of nonce (12 bytes) ‖ ciphertext ‖ tag
// (16 bytes), appended to "https://<host>/makerworld/model/". The key and the host are
// settings of the standard user defaults, "modelLinkKey" (exactly 16 ASCII characters,
// used as the raw 128-bit key) and "modelLinkHost"; nothing secret is built in. Failures
// give none: sealing and opening failures (a missing or malformed key included) with one
// error-level line under "CryptoUtils" that never holds the key or the plaintext; input
// of the wrong shape silently. Callable from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Url.h"

namespace orvalis::MakerWorldModelLink {

inline constexpr std::string_view keySetting = "modelLinkKey";
inline constexpr std::string_view hostSetting = "modelLinkHost";
inline constexpr std::string_view linkPath = "/makerworld/model/";

// None for an identifier that is blank after trimming or begins with "FMI" in any letter
// case, for a region other than "CN" or "US" (exact), when no host is set or the set
// host is not a plain host name, or when sealing fails.
std::optional<Url> link(std::string_view modelId, std::string_view region);

// A fresh random nonce on every call, so two tokens of one text differ.
std::optional<std::string> encryptToken(std::string_view plaintext);

// None for text that is not strict Base64 or whose plaintext is not UTF-8 (silently), and
// for a wrong key or altered or short data (logged).
std::optional<std::string> decryptToken(std::string_view token);

}  // namespace orvalis::MakerWorldModelLink
