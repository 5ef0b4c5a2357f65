#include "platform/sandbox/SandboxExtension.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/foundation/SymbolLookup.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

using IssueFunction = char* (*)(const char*, const char*, std::uint64_t);
using ConsumeFunction = std::int64_t (*)(const char*);

struct FreeText {
    void operator()(char* text) const { std::free(text); }
};
using Token = std::unique_ptr<char, FreeText>;

Token issue(const std::string& path) {
    return Token(sandbox_extension_issue_file("com.apple.app-sandbox.read", path.c_str(), 0));
}

std::string folderOf(const char* token) {
    Token folder(sandbox_extension_folder(token));
    return folder ? folder.get() : "(none)";
}

// Every test has a user data folder of its own, where the first issue makes the key.
class SandboxExtensionTest : public testing::Test {
protected:
    test::TempDir data;
    test::ScopedEnv dataHome{"XDG_DATA_HOME", data.str()};
    std::string keyFile() const { return data.str() + "/orvalis-sandbox/token-key"; }
};

TEST_F(SandboxExtensionTest, TheFunctionsAreFoundByNameInTheProcess) {
    // The library exports both names with C linkage into the global namespace.
    auto issueFunction = reinterpret_cast<IssueFunction>(SymbolLookup::find("sandbox_extension_issue_file"));
    auto consumeFunction = reinterpret_cast<ConsumeFunction>(SymbolLookup::find("sandbox_extension_consume"));
    ASSERT_NE(issueFunction, nullptr);
    ASSERT_NE(consumeFunction, nullptr);
    test::TempDir temp;
    Token token(issueFunction("com.apple.app-sandbox.read", temp.str().c_str(), 0));
    ASSERT_TRUE(token);
    EXPECT_GE(consumeFunction(token.get()), 0);
}

TEST_F(SandboxExtensionTest, TestsCanMakeAFunctionMissing) {
    SymbolLookup::setForTesting([](const std::string& name) -> void* {
        return name == "sandbox_extension_consume" ? nullptr
                                                   : reinterpret_cast<void*>(&sandbox_extension_issue_file);
    });
    EXPECT_EQ(SymbolLookup::find("sandbox_extension_consume"), nullptr);
    EXPECT_NE(SymbolLookup::find("sandbox_extension_issue_file"), nullptr);
    SymbolLookup::setForTesting({});
    EXPECT_NE(SymbolLookup::find("sandbox_extension_consume"), nullptr);
    EXPECT_EQ(SymbolLookup::find("no_such_function_anywhere"), nullptr);
}

TEST_F(SandboxExtensionTest, IssuesTokensOnlyForReadableFolders) {
    test::TempDir temp;
    const std::string file = temp.write("file.txt", "x");
    EXPECT_TRUE(issue(temp.str()));
    EXPECT_FALSE(issue(file));
    EXPECT_FALSE(issue(temp.str() + "/missing"));
    EXPECT_FALSE(issue(""));
    EXPECT_EQ(sandbox_extension_issue_file(nullptr, temp.str().c_str(), 0), nullptr);
    EXPECT_EQ(sandbox_extension_issue_file("com.apple.app-sandbox.read", nullptr, 0), nullptr);
}

TEST_F(SandboxExtensionTest, TokensForOddPathsStayConsumable) {
    test::TempDir temp;
    for (const char* name : {"with;semicolons", "blank and ünïcode", "new\nline", "percent%41"}) {
        SCOPED_TRACE(name);
        const auto folder = temp.path() / name;
        std::filesystem::create_directories(folder);
        Token token = issue(folder.string());
        ASSERT_TRUE(token);
        EXPECT_EQ(std::string(token.get()).find('\n'), std::string::npos);
        EXPECT_GE(sandbox_extension_consume(token.get()), 0);
    }
}

TEST_F(SandboxExtensionTest, RefusesMalformedTokens) {
    test::TempDir temp;
    Token good = issue(temp.str());
    ASSERT_TRUE(good);
    const std::string text = good.get();
    const std::string cases[] = {
        "",
        "invalid",
        text + ";extra",
        text.substr(0, text.rfind(';')),
        "x" + text,
        text.substr(0, text.find(';') + 1) + "zz" + text.substr(text.find(';', text.find(';') + 1)),
        text + "x",
    };
    for (const auto& token : cases) {
        SCOPED_TRACE(token);
        EXPECT_LT(sandbox_extension_consume(token.c_str()), 0);
    }
    EXPECT_LT(sandbox_extension_consume(nullptr), 0);
}

TEST_F(SandboxExtensionTest, ATokenOfAFolderThatIsGoneFails) {
    test::TempDir temp;
    const auto folder = temp.path() / "gone";
    std::filesystem::create_directories(folder);
    Token token = issue(folder.string());
    ASSERT_TRUE(token);
    std::filesystem::remove_all(folder);
    EXPECT_LT(sandbox_extension_consume(token.get()), 0);
    // A file at the folder's path is no readable folder either.
    temp.write("gone", "now a file");
    EXPECT_LT(sandbox_extension_consume(token.get()), 0);
}

TEST_F(SandboxExtensionTest, TheFirstIssueMakesAPrivateKeyThatLaterIssuesReuse) {
    test::TempDir temp;
    EXPECT_FALSE(std::filesystem::exists(keyFile()));
    Token first = issue(temp.str());
    ASSERT_TRUE(first);
    struct stat info {};
    ASSERT_EQ(::lstat(keyFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(::stat((data.str() + "/orvalis-sandbox").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::string key = test::readText(keyFile());
    Token second = issue(temp.str());
    EXPECT_STREQ(first.get(), second.get());
    EXPECT_EQ(test::readText(keyFile()), key);
    EXPECT_EQ(folderOf(first.get()), temp.str());
}

// A token says which folder it grants, and only the holder of the user's key can make one:
// changing any of its fields, signing with another key, or keeping the text of an earlier
// format (no signature) gives a token that is refused.
TEST_F(SandboxExtensionTest, ForgedAlteredAndUnsignedTokensAreRefused) {
    test::TempDir temp;
    const auto granted = temp.path() / "granted";
    const auto other = temp.path() / "other";
    std::filesystem::create_directories(granted);
    std::filesystem::create_directories(other);
    Token good = issue(granted.string());
    Token ofOther = issue(other.string());
    ASSERT_TRUE(good && ofOther);
    const std::string text = good.get();
    const auto field = [](const std::string& token, int index) {
        std::size_t start = 0;
        for (int i = 0; i < index; ++i) start = token.find(';', start) + 1;
        return std::pair(start, token.find(';', start) - start);
    };
    const auto withField = [&](int index, const std::string& value) {
        std::string changed = text;
        const auto [start, length] = field(changed, index);
        return changed.replace(start, length, value);
    };
    const std::string otherText = ofOther.get();
    const auto [pathStart, pathLength] = field(otherText, 2);
    const auto [inodeStart, inodeLength] = field(otherText, 4);

    // Signed with another user's key: the same folder, issued where the key differs.
    test::TempDir elsewhere;
    std::string foreign;
    {
        test::ScopedEnv otherUser("XDG_DATA_HOME", elsewhere.str());
        Token signedElsewhere = issue(granted.string());
        ASSERT_TRUE(signedElsewhere);
        foreign = signedElsewhere.get();
    }
    ASSERT_NE(foreign, text);

    struct Case {
        const char* name;
        std::string token;
    };
    const Case cases[] = {
        {"another folder's path", withField(2, otherText.substr(pathStart, pathLength))},
        {"another inode", withField(4, otherText.substr(inodeStart, inodeLength))},
        {"other flags", withField(5, "1")},
        {"a signature of zeros", withField(6, std::string(64, '0'))},
        {"another user's key", foreign},
        {"no signature (the earlier format)",
         "orvalis-sbx1" + text.substr(text.find(';'), text.rfind(';') - text.find(';'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(sandbox_extension_consume(c.token.c_str()), 0);
        EXPECT_EQ(folderOf(c.token.c_str()), "(none)");
    }
    EXPECT_GE(sandbox_extension_consume(text.c_str()), 0);
    EXPECT_EQ(folderOf(text.c_str()), granted.string());
}

// The token names the folder as it was when issued: another folder put at its path (by a
// rename or a link) is not granted.
TEST_F(SandboxExtensionTest, AnotherFolderAtTheTokensPathIsRefused) {
    test::TempDir temp;
    const auto folder = temp.path() / "models";
    std::filesystem::create_directories(folder);
    Token token = issue(folder.string());
    ASSERT_TRUE(token);
    std::filesystem::rename(folder, temp.path() / "moved");
    std::filesystem::create_directories(temp.path() / "secret");
    std::filesystem::create_directory_symlink(temp.path() / "secret", folder);
    EXPECT_LT(sandbox_extension_consume(token.get()), 0);
    EXPECT_EQ(folderOf(token.get()), "(none)");
    // The folder itself back at its path: granted again.
    std::filesystem::remove(folder);
    std::filesystem::rename(temp.path() / "moved", folder);
    EXPECT_GE(sandbox_extension_consume(token.get()), 0);
}

// A key that others can read, or that is a link, is no secret: nothing is issued or
// accepted with it.
TEST_F(SandboxExtensionTest, AKeyFileOthersCanReadOrThatIsALinkIsRefused) {
    test::TempDir temp;
    Token token = issue(temp.str());
    ASSERT_TRUE(token);
    ASSERT_EQ(::chmod(keyFile().c_str(), 0644), 0);
    EXPECT_LT(sandbox_extension_consume(token.get()), 0);
    EXPECT_FALSE(issue(temp.str()));
    ASSERT_EQ(::chmod(keyFile().c_str(), 0600), 0);
    EXPECT_GE(sandbox_extension_consume(token.get()), 0);

    std::filesystem::rename(keyFile(), data.path() / "key-elsewhere");
    std::filesystem::create_symlink(data.path() / "key-elsewhere", keyFile());
    EXPECT_LT(sandbox_extension_consume(token.get()), 0);
    EXPECT_FALSE(issue(temp.str()));
}

// A seal is made only with the user's key and checks only the bytes it was made for; it is
// never a token's MAC, although the same key makes both.
TEST_F(SandboxExtensionTest, SealsCheckOnlyTheirOwnBytesUnderTheUsersKey) {
    const std::string data = "a bookmark's fields";
    unsigned char seal[SANDBOX_EXTENSION_SEAL_SIZE];
    EXPECT_EQ(sandbox_extension_check_seal(data.data(), data.size(), seal), 0);  // no key yet
    ASSERT_EQ(sandbox_extension_seal(data.data(), data.size(), seal), 0);
    EXPECT_TRUE(std::filesystem::exists(keyFile()));
    EXPECT_EQ(sandbox_extension_check_seal(data.data(), data.size(), seal), 1);

    const std::string altered = "a bookmark's fieldS";
    EXPECT_EQ(sandbox_extension_check_seal(altered.data(), altered.size(), seal), 0);
    EXPECT_EQ(sandbox_extension_check_seal(data.data(), data.size() - 1, seal), 0);
    unsigned char flipped[SANDBOX_EXTENSION_SEAL_SIZE];
    std::memcpy(flipped, seal, sizeof flipped);
    flipped[7] ^= 1;
    EXPECT_EQ(sandbox_extension_check_seal(data.data(), data.size(), flipped), 0);
    EXPECT_EQ(sandbox_extension_seal(nullptr, 1, flipped), -1);
    EXPECT_EQ(sandbox_extension_check_seal(data.data(), data.size(), nullptr), 0);
    {
        test::TempDir otherUser;
        test::ScopedEnv otherKey("XDG_DATA_HOME", otherUser.str());
        EXPECT_EQ(sandbox_extension_check_seal(data.data(), data.size(), seal), 0);
    }

    // The seal of a token's signed text is not that token's MAC.
    test::TempDir temp;
    Token token = issue(temp.str());
    ASSERT_TRUE(token);
    const std::string text = token.get();
    const std::string body = text.substr(0, text.rfind(';'));
    unsigned char sealOfBody[SANDBOX_EXTENSION_SEAL_SIZE];
    ASSERT_EQ(sandbox_extension_seal(body.data(), body.size(), sealOfBody), 0);
    std::string sealHex;
    for (unsigned char c : sealOfBody) sealHex += "0123456789abcdef"[c >> 4], sealHex += "0123456789abcdef"[c & 15];
    EXPECT_NE(sealHex, text.substr(text.rfind(';') + 1));
    EXPECT_LT(sandbox_extension_consume((body + ";" + sealHex).c_str()), 0);
}

// A key file that is a named pipe never holds the programs up: issuing and checking a token
// return at once, refused, instead of waiting for a writer that never comes.
TEST_F(SandboxExtensionTest, AKeyFileThatIsAPipeIsRefusedWithoutWaiting) {
    test::TempDir temp;
    Token token = issue(temp.str());
    ASSERT_TRUE(token);
    std::filesystem::remove(keyFile());
    test::makeFifo(keyFile());

    bool issued = true;
    std::int64_t handle = 0;
    std::string folder;
    const auto limit = std::chrono::seconds(10);
    EXPECT_TRUE(test::returnsWithin(limit, [&] { issued = issue(temp.str()) != nullptr; }, keyFile()));
    EXPECT_TRUE(test::returnsWithin(limit, [&] { handle = sandbox_extension_consume(token.get()); }, keyFile()));
    EXPECT_TRUE(test::returnsWithin(limit, [&] { folder = folderOf(token.get()); }, keyFile()));
    EXPECT_FALSE(issued);
    EXPECT_LT(handle, 0);
    EXPECT_EQ(folder, "(none)");
}

}  // namespace
}  // namespace orvalis
