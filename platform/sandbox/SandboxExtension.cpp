#include "platform/sandbox/SandboxExtension.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Token text: "orvalis-sbx1;<class hex>;<path hex>;<device>;<inode>;<flags>". Hex keeps any
// byte of a path or class away from the separators.
constexpr std::string_view kPrefix = "orvalis-sbx1";

std::atomic<std::int64_t> nextHandle{1};

bool isReadableFolder(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && ::access(path, R_OK | X_OK) == 0;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::optional<std::string> unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') return std::nullopt;
        bytes += byte;
    }
    return bytes;
}

bool isDecimal(std::string_view text) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(';', start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

}  // namespace

extern "C" char* sandbox_extension_issue_file(const char* extClass, const char* path, uint64_t flags) {
    if (!extClass || !path || path[0] == '\0' || !isReadableFolder(path)) return nullptr;
    struct stat info {};
    if (::stat(path, &info) != 0) return nullptr;
    const std::string token = std::string(kPrefix) + ";" + hex(extClass) + ";" + hex(path) + ";" +
                              std::to_string(info.st_dev) + ";" + std::to_string(info.st_ino) + ";" +
                              std::to_string(flags);
    char* copy = static_cast<char*>(std::malloc(token.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, token.c_str(), token.size() + 1);
    return copy;
}

extern "C" int64_t sandbox_extension_consume(const char* token) {
    if (!token) return -1;
    const auto fields = split(token);
    if (fields.size() != 6 || fields[0] != kPrefix) return -1;
    const auto extClass = unhex(fields[1]);
    const auto path = unhex(fields[2]);
    if (!extClass || extClass->empty() || !path || path->empty() || !isDecimal(fields[3]) || !isDecimal(fields[4]) ||
        !isDecimal(fields[5]))
        return -1;
    if (!isReadableFolder(path->c_str())) return -1;
    return nextHandle.fetch_add(1);
}
