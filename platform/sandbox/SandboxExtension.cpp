#include "platform/sandbox/SandboxExtension.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/opensslv.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Token text: "orvalis-sbx2;<class hex>;<path hex>;<device>;<inode>;<flags>;<mac hex>", the
// MAC an HMAC-SHA-256 of everything before its ";". Hex keeps any byte of a path or class
// away from the separators.
constexpr std::string_view kPrefix = "orvalis-sbx2";
// What a seal's MAC covers comes after this text, which no token's text starts with.
constexpr std::string_view kSealPrefix = "orvalis-seal1;";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kMacSize = 32;
static_assert(kMacSize == SANDBOX_EXTENSION_SEAL_SIZE);

std::atomic<std::int64_t> nextHandle{1};

// OpenSSL's functions, from the system's library loaded at the first token that is issued or
// checked: most runs of a program touch no token, and loading the library at every start
// costs the program several milliseconds (its relocations and start-up). None when it cannot
// be loaded; then every token is refused.
struct Crypto {
    decltype(&::HMAC) hmac;
    decltype(&::EVP_sha256) sha256;
    decltype(&::CRYPTO_memcmp) memcmp;
    decltype(&::OPENSSL_cleanse) cleanse;
};

#define ORVALIS_TEXT(x) #x
#define ORVALIS_SONAME(major) "libcrypto.so." ORVALIS_TEXT(major)

const Crypto* crypto() {
    static const Crypto* const loaded = []() -> const Crypto* {
        // The library of the major version built against, never unloaded.
        void* library = ::dlopen(ORVALIS_SONAME(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        auto* functions = new Crypto{
            reinterpret_cast<decltype(&::HMAC)>(::dlsym(library, "HMAC")),
            reinterpret_cast<decltype(&::EVP_sha256)>(::dlsym(library, "EVP_sha256")),
            reinterpret_cast<decltype(&::CRYPTO_memcmp)>(::dlsym(library, "CRYPTO_memcmp")),
            reinterpret_cast<decltype(&::OPENSSL_cleanse)>(::dlsym(library, "OPENSSL_cleanse"))};
        if (functions->hmac && functions->sha256 && functions->memcmp && functions->cleanse) return functions;
        delete functions;
        return nullptr;
    }();
    return loaded;
}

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

// The bytes of lower-case hex text; with `text`, a zero byte (which no path or class holds)
// makes it malformed.
std::optional<std::string> unhex(std::string_view text, bool asText = true) {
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
        if (asText && byte == '\0') return std::nullopt;
        bytes += byte;
    }
    return bytes;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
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

// --- The per-user key ------------------------------------------------------------------------

// "orvalis-sandbox" in the user's data folder: $XDG_DATA_HOME when absolute, else
// ".local/share" under the home folder of the password database.
std::optional<std::string> keyFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/orvalis-sandbox";
    const struct passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') return std::nullopt;
    return std::string(entry->pw_dir) + "/.local/share/orvalis-sandbox";
}

// The key, when the file holds one that only this user can read: a regular file (not a
// link) owned by the user, with no access for group or others, of the key's size. Nothing
// here waits on what is at the path: O_NONBLOCK lets a pipe without a writer open at once
// (a device may ignore it), and anything that is not a regular file is refused before a read.
std::optional<std::string> readKey(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> key;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0 &&
        info.st_size == static_cast<off_t>(kKeySize)) {
        std::string bytes(kKeySize, '\0');
        std::size_t got = 0;
        while (got < kKeySize) {
            const ssize_t n = ::read(fd, bytes.data() + got, kKeySize - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got == kKeySize) key = std::move(bytes);
    }
    ::close(fd);
    return key;
}

bool makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    return makeFolder(path.substr(0, slash)) && (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

// The key; with `create`, a new random one is made when there is none. Two processes that
// make it at once agree: the file appears whole, by a link that only the first one wins.
std::optional<std::string> userKey(bool create) {
    const auto folder = keyFolder();
    if (!folder) return std::nullopt;
    const std::string file = *folder + "/token-key";
    if (auto key = readKey(file)) return key;
    if (!create) return std::nullopt;
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) == 0) return std::nullopt;  // there, but not a private key: refused
    const Crypto* functions = crypto();
    if (!functions || !makeFolder(*folder)) return std::nullopt;  // a key that nothing could seal with is not made

    unsigned char bytes[kKeySize];
    std::size_t got = 0;
    while (got < kKeySize) {
        const ssize_t n = ::getrandom(bytes + got, kKeySize - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    std::string temporary = *folder + "/.token-key.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return std::nullopt;
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, bytes, kKeySize) == static_cast<ssize_t>(kKeySize) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    functions->cleanse(bytes, sizeof bytes);
    if (written) (void)::link(temporary.c_str(), file.c_str());  // EEXIST: another process won
    ::unlink(temporary.c_str());
    return readKey(file);
}

std::string mac(const std::string& key, std::string_view body) {
    const Crypto* functions = crypto();
    if (!functions) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!functions->hmac(functions->sha256(), key.data(), static_cast<int>(key.size()),
                         reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &size) ||
        size != kMacSize)
        return {};
    return std::string(reinterpret_cast<const char*>(digest), size);
}

// The folder of a token that verifies under this user's key and whose path still holds the
// same readable folder.
std::optional<std::string> verifiedFolder(const char* token) {
    if (!token) return std::nullopt;
    const std::string_view text(token);
    const auto fields = split(text);
    if (fields.size() != 7 || fields[0] != kPrefix) return std::nullopt;
    const auto extClass = unhex(fields[1]);
    const auto path = unhex(fields[2]);
    const auto device = decimal(fields[3]);
    const auto inode = decimal(fields[4]);
    const auto sealed = fields[6].size() == kMacSize * 2 ? unhex(fields[6], /*asText=*/false) : std::nullopt;
    if (!extClass || extClass->empty() || !path || path->empty() || !device || !inode || !decimal(fields[5]) ||
        !sealed)
        return std::nullopt;
    const auto key = userKey(/*create=*/false);
    if (!key) return std::nullopt;
    const std::string expected = mac(*key, text.substr(0, text.size() - fields[6].size() - 1));
    if (expected.size() != kMacSize || crypto()->memcmp(expected.data(), sealed->data(), kMacSize) != 0) return std::nullopt;
    struct stat info {};
    if (!isReadableFolder(path->c_str()) || ::stat(path->c_str(), &info) != 0 ||
        static_cast<std::uint64_t>(info.st_dev) != *device || static_cast<std::uint64_t>(info.st_ino) != *inode)
        return std::nullopt;
    return path;
}

// The seal of `length` bytes at `data` under `key`; empty when it cannot be made.
std::string sealOf(const std::string& key, const void* data, std::size_t length) {
    std::string body(kSealPrefix);
    body.append(static_cast<const char*>(data), length);
    return mac(key, body);
}

char* copied(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

extern "C" char* sandbox_extension_issue_file(const char* extClass, const char* path, uint64_t flags) {
    if (!extClass || extClass[0] == '\0' || !path || path[0] == '\0' || !isReadableFolder(path)) return nullptr;
    struct stat info {};
    if (::stat(path, &info) != 0) return nullptr;
    const auto key = userKey(/*create=*/true);
    if (!key) return nullptr;
    const std::string body = std::string(kPrefix) + ";" + hex(extClass) + ";" + hex(path) + ";" +
                             std::to_string(info.st_dev) + ";" + std::to_string(info.st_ino) + ";" +
                             std::to_string(flags);
    const std::string seal = mac(*key, body);
    if (seal.size() != kMacSize) return nullptr;
    return copied(body + ";" + hex(seal));
}

extern "C" int64_t sandbox_extension_consume(const char* token) {
    if (!verifiedFolder(token)) return -1;
    return nextHandle.fetch_add(1);
}

extern "C" char* sandbox_extension_folder(const char* token) {
    const auto folder = verifiedFolder(token);
    return folder ? copied(*folder) : nullptr;
}

extern "C" int sandbox_extension_seal(const void* data, size_t length, unsigned char* seal) {
    if ((!data && length > 0) || !seal) return -1;
    const auto key = userKey(/*create=*/true);
    if (!key) return -1;
    const std::string made = sealOf(*key, data, length);
    if (made.size() != kMacSize) return -1;
    std::memcpy(seal, made.data(), kMacSize);
    return 0;
}

extern "C" int sandbox_extension_check_seal(const void* data, size_t length, const unsigned char* seal) {
    if ((!data && length > 0) || !seal) return 0;
    const auto key = userKey(/*create=*/false);
    if (!key) return 0;
    const std::string expected = sealOf(*key, data, length);
    return expected.size() == kMacSize && crypto()->memcmp(expected.data(), seal, kMacSize) == 0 ? 1 : 0;
}
