/*
 * Encodes bytes as standard Base64 with "=" padding and decodes such text strictly. base64Decode
 * is a thin wrapper over base64DecodeInto, which sizes the output from the text length alone and
 * then fills it quad by quad, failing on the first character outside the alphabet.
 */
#include "platform/foundation/Base64.h"

#include <array>

namespace orvalis {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the 64-letter alphabet, "=" included, stays -1, so the decoder can detect any
// bad character by its sign alone.
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Each 3 input bytes, and a final 1 or 2, become 4 characters: 5 bytes give (5 + 2) / 3 * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        // One trailing byte yields two characters and "==", two yield three and "=": the single
        // byte "M" encodes as "TQ==".
        std::uint32_t v = bytes[i] << 16;
        if (left == 2) v |= bytes[i + 1] << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(left == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

bool base64DecodeInto(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    // Padding is counted from the last two characters only; an "=" anywhere earlier decodes to -1
    // and fails in the quad loop.
    if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
    // For "TWE=" this gives 4 / 4 * 3 - 1 = 2 bytes.
    const std::size_t outSize = text.size() / 4 * 3 - padding;
    out.resize(outSize);
    if (text.empty()) return true;

    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* dst = out.data();
    // A padded last quad is left to the branch below, which writes only 1 or 2 bytes.
    const std::size_t fullQuads = text.size() / 4 - (padding ? 1 : 0);
    for (std::size_t q = 0; q < fullQuads; ++q, in += 4, dst += 3) {
        const int a = kDecode[in[0]], b = kDecode[in[1]], c = kDecode[in[2]], d = kDecode[in[3]];
        // The OR of the four values is negative exactly when one of them is -1.
        if ((a | b | c | d) < 0) return false;
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        dst[0] = static_cast<std::uint8_t>(v >> 16);
        dst[1] = static_cast<std::uint8_t>(v >> 8);
        dst[2] = static_cast<std::uint8_t>(v);
    }
    if (padding) {
        const int a = kDecode[in[0]], b = kDecode[in[1]];
        // With two pads the third character is "=", so it is taken as zero rather than looked up.
        const int c = padding == 2 ? 0 : kDecode[in[2]];
        if ((a | b | c) < 0) return false;
        if (padding == 1 && in[3] != '=') return false;
        // Low bits of the last digit that do not fill a whole byte are dropped without being
        // checked.
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6);
        dst[0] = static_cast<std::uint8_t>(v >> 16);
        if (padding == 1) dst[1] = static_cast<std::uint8_t>(v >> 8);
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    if (!base64DecodeInto(text, out)) return std::nullopt;
    return out;
}

}  // namespace orvalis
