/*
 * Checks the file version cache key against values computed here independently. The identity comes
 * from the file's device and inode, and the version text adds the modification time in
 * milliseconds and the size. The key's three fields are prefixes of SHA-256 hex digests of these
 * texts. Helpers rebuild the identity from lstat and set exact modification times with utimensat.
 * The tests then cover time rounding, touching, growth, renaming, a second file with equal content
 * and a path with dot segments.
 */
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common-core/FileVersionCacheKey.h"
#include "common-core/HexDigest.h"
#include "platform/foundation/Base64.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// The identity the key is built from on Linux, computed here from stat().
std::string resourceIdentity(const std::string& path) {
    // Builds the identity as device then inode, each as 8 little-endian bytes. The 16 bytes are
    // Base64 encoded, hashed, and prefixed with rid_data:.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    std::array<std::uint8_t, 16> buffer{};
    // Byte i takes bits 8i to 8i+7. An inode of 0x0102, for example, puts 0x02 in buffer[8] and
    // 0x01 in buffer[9].
    for (int i = 0; i < 8; ++i) {
        buffer[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(info.st_dev) >> (8 * i));
        buffer[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(info.st_ino) >> (8 * i));
    }
    return "rid_data:" + HexDigest::sha256(base64Encode(buffer));
}

void setModificationTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    // UTIME_OMIT leaves the access time untouched, so only the modification time is set, down to
    // the nanosecond.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool isLowerHex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(HexDigestTest, KnownDigests) {
    // These are the standard SHA-256 test digests of the empty string and of abc, in lowercase
    // hex.
    EXPECT_EQ(HexDigest::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HexDigest::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileVersionCacheKeyTest, MissingFileGivesNone) {
    test::TempDir dir;
    EXPECT_EQ(FileVersionCacheKey::make(Url::fileURL(dir.str() + "/absent.gltf")), std::nullopt);
}

TEST(FileVersionCacheKeyTest, KeysAreTheDigestsOfIdentityAndVersion) {
    test::TempDir dir;
    const std::string path = dir.write("model.gltf", "{\"asset\":{}}");
    setModificationTime(path, 1700000000, 123456789);
    const auto key = FileVersionCacheKey::make(Url::fileURL(path));
    ASSERT_TRUE(key);
    const std::string identity = resourceIdentity(path);
    // 1700000000 s plus 123456789 ns gives 1700000000123 ms, and the written content is 12 bytes
    // long.
    const std::string version = "id:" + identity + "|mtime:1700000000123|size:12";
    EXPECT_EQ(FileVersionCacheKey::versionText(identity, 1700000000123, 12), version);
    // The identity hash covers id: plus the identity and keeps 16 hex digits. The version hash
    // keeps 16 digits of the version digest, and combinedKey keeps 24 digits of that same digest.
    EXPECT_EQ(key->identityHash, HexDigest::sha256("id:" + identity).substr(0, 16));
    EXPECT_EQ(key->versionHash, HexDigest::sha256(version).substr(0, 16));
    EXPECT_EQ(key->combinedKey, HexDigest::sha256(version).substr(0, 24));
    EXPECT_EQ(key->combinedKey.substr(0, 16), key->versionHash);
    EXPECT_EQ(key->identityHash.size(), 16u);
    EXPECT_TRUE(isLowerHex(key->identityHash) && isLowerHex(key->combinedKey));
    EXPECT_EQ(FileVersionCacheKey::make(Url::fileURL(path)), key);
}

TEST(FileVersionCacheKeyTest, MillisecondsRoundHalvesAwayFromZero) {
    test::TempDir dir;
    const std::string path = dir.write("empty.gltf", "");
    const std::string identity = resourceIdentity(path);
    struct Case {
        std::int64_t seconds;
        long nanoseconds;
        std::int64_t milliseconds;
    };
    // Half milliseconds round away from zero. 1.5 ms gives 2, and -1 s plus 998.5 ms is -1.5 ms,
    // which gives -2. Just under a half, such as 1.499999 ms, rounds toward zero to 1. -2 s plus
    // 0.5 s is exactly -1500 ms.
    const Case cases[] = {
        {0, 1'500'000, 2},         {-1, 998'500'000, -2},       {0, 1'499'999, 1},
        {-1, 998'500'001, -1},     {0, 0, 0},                   {1, 999'500'000, 2000},
        {-2, 500'000'000, -1500},  {4102444800, 400'000, 4102444800000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        setModificationTime(path, c.seconds, c.nanoseconds);
        const auto key = FileVersionCacheKey::make(Url::fileURL(path));
        ASSERT_TRUE(key);
        // An empty file's version text ends in "|size:0".
        const std::string version = "id:" + identity + "|mtime:" + std::to_string(c.milliseconds) + "|size:0";
        EXPECT_EQ(key->versionHash, HexDigest::sha256(version).substr(0, 16));
    }
}

TEST(FileVersionCacheKeyTest, TouchChangesTheVersionButNotTheIdentity) {
    test::TempDir dir;
    const std::string path = dir.write("model.gltf", "abc");
    setModificationTime(path, 1600000000, 0);
    const auto before = FileVersionCacheKey::make(Url::fileURL(path));
    // One millisecond later the identity is unchanged, but the version text changes, and with it
    // both fields derived from it.
    setModificationTime(path, 1600000000, 1'000'000);
    const auto touched = FileVersionCacheKey::make(Url::fileURL(path));
    ASSERT_TRUE(before && touched);
    EXPECT_EQ(touched->identityHash, before->identityHash);
    EXPECT_NE(touched->versionHash, before->versionHash);
    EXPECT_NE(touched->combinedKey, before->combinedKey);

    dir.write("model.gltf", "abcd");  // same inode, new size
    // The time is set back to the touched value so that only the size differs between the touched
    // and grown keys.
    setModificationTime(path, 1600000000, 1'000'000);
    const auto grown = FileVersionCacheKey::make(Url::fileURL(path));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->identityHash, before->identityHash);
    EXPECT_NE(grown->versionHash, touched->versionHash);
}

TEST(FileVersionCacheKeyTest, RenameKeepsTheIdentity) {
    test::TempDir dir;
    const std::string path = dir.write("a/model.gltf", "abc");
    const auto before = FileVersionCacheKey::make(Url::fileURL(path));
    std::filesystem::create_directories(dir.path() / "b");
    const std::string moved = (dir.path() / "b" / "renamed.gltf").string();
    // A rename keeps the device and inode, so identity and version both match even though the path
    // is different.
    std::filesystem::rename(path, moved);
    const auto after = FileVersionCacheKey::make(Url::fileURL(moved));
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->identityHash, before->identityHash);
    EXPECT_EQ(after->versionHash, before->versionHash);

    // Another file with the same content and time is another identity.
    const std::string copy = dir.write("a/model.gltf", "abc");
    struct stat info {};
    ASSERT_EQ(::stat(moved.c_str(), &info), 0);
    // The copy gets the moved file's content and exact modification time but a new inode, so only
    // the identity can tell the two apart.
    setModificationTime(copy, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    const auto other = FileVersionCacheKey::make(Url::fileURL(copy));
    ASSERT_TRUE(other);
    EXPECT_NE(other->identityHash, before->identityHash);
}

TEST(FileVersionCacheKeyTest, PathIsStandardisedAndAnUnreadableResourceFallsBackToIt) {
    test::TempDir dir;
    const std::string path = dir.write("model.gltf", "abc");
    setModificationTime(path, 1600000000, 0);
    const auto plain = FileVersionCacheKey::make(Url::fileURL(path));
    const auto dotted = FileVersionCacheKey::make(Url::fileURL(dir.str() + "/./sub/../model.gltf"));
    ASSERT_TRUE(plain);
    // "sub" does not exist: the URL as given names nothing, so its resource values cannot
    // be read, while the standardised path still has attributes.
    ASSERT_TRUE(dotted);
    // The fallback identity is built from the standardised path, with the dot segments removed,
    // not from the path as given.
    const std::string identity = "path_fallback:" + path;
    EXPECT_EQ(dotted->identityHash, HexDigest::sha256("id:" + identity).substr(0, 16));
    // The version text uses the same fallback identity, with 1600000000 s as 1600000000000 ms and
    // a size of 3 bytes.
    EXPECT_EQ(dotted->versionHash,
              HexDigest::sha256(FileVersionCacheKey::versionText(identity, 1600000000000, 3)).substr(0, 16));
    EXPECT_NE(dotted->identityHash, plain->identityHash);

    std::filesystem::create_directories(dir.path() / "sub");
    // Once sub exists the given URL names the real file, so the key equals the plain path's key
    // again.
    EXPECT_EQ(FileVersionCacheKey::make(Url::fileURL(dir.str() + "/./sub/../model.gltf")), plain);
}

}  // namespace
}  // namespace orvalis
