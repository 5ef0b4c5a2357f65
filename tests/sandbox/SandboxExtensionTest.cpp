#include "platform/sandbox/SandboxExtension.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

TEST(SandboxExtensionTest, TheFunctionsAreFoundByNameInTheProcess) {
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

TEST(SandboxExtensionTest, TestsCanMakeAFunctionMissing) {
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

TEST(SandboxExtensionTest, IssuesTokensOnlyForReadableFolders) {
    test::TempDir temp;
    const std::string file = temp.write("file.txt", "x");
    EXPECT_TRUE(issue(temp.str()));
    EXPECT_FALSE(issue(file));
    EXPECT_FALSE(issue(temp.str() + "/missing"));
    EXPECT_FALSE(issue(""));
    EXPECT_EQ(sandbox_extension_issue_file(nullptr, temp.str().c_str(), 0), nullptr);
    EXPECT_EQ(sandbox_extension_issue_file("com.apple.app-sandbox.read", nullptr, 0), nullptr);
}

TEST(SandboxExtensionTest, TokensForOddPathsStayConsumable) {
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

TEST(SandboxExtensionTest, RefusesMalformedTokens) {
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

TEST(SandboxExtensionTest, ATokenOfAFolderThatIsGoneFails) {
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

}  // namespace
}  // namespace orvalis
