#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace orvalis {
namespace {

using namespace std::string_literals;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// `encoded` with the first occurrence of `from` replaced by `to` (of the same length).
std::string patched(const std::vector<std::uint8_t>& encoded, const std::string& from, const std::string& to) {
    std::string bytes(encoded.begin(), encoded.end());
    const auto at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << "fixture bytes not found";
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

std::string encodedText(const PropertyList& value) {
    auto encoded = encodeBinaryPropertyList(value);
    EXPECT_TRUE(encoded) << encoded.error().message;
    return encoded ? std::string(encoded->begin(), encoded->end()) : std::string();
}

PropertyList sampleTree() {
    PropertyList::Data blob(70000);
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 7);
    return PropertyList(PropertyList::Dictionary{
        {"text", PropertyList::fromString("Grüße, 日本 \"quoted\" <tag>")},
        {"empty text", PropertyList::fromString("")},
        {"blob", PropertyList::fromData(std::move(blob))},
        {"empty blob", PropertyList::fromData({})},
        {"zero", PropertyList::fromInteger(0)},
        {"negative", PropertyList::fromInteger(-42)},
        {"min", PropertyList::fromInteger(std::numeric_limits<std::int64_t>::min())},
        {"max", PropertyList::fromInteger(std::numeric_limits<std::int64_t>::max())},
        {"real", PropertyList::fromReal(-0.125)},
        {"yes", PropertyList::fromBool(true)},
        {"no", PropertyList::fromBool(false)},
        {"list", PropertyList(PropertyList::Array{PropertyList::fromInteger(1), PropertyList::fromString("two"),
                                                  PropertyList(PropertyList::Dictionary{})})},
        {"nested", PropertyList(PropertyList::Dictionary{
                       {"inner", PropertyList(PropertyList::Array{PropertyList::fromBool(true)})}})},
    });
}

TEST(PropertyListTest, BinaryRoundTripKeepsEveryTypeAndValue) {
    const PropertyList tree = sampleTree();
    auto encoded = encodeBinaryPropertyList(tree);
    ASSERT_TRUE(encoded) << encoded.error().message;
    ASSERT_GE(encoded->size(), 8u);
    EXPECT_EQ(std::string(encoded->begin(), encoded->begin() + 8), "bplist00");
    auto decoded = decodePropertyList(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, tree);
    const auto& dict = *decoded->asDictionary();
    EXPECT_EQ(dict.at("min").asInteger(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(dict.at("negative").asInteger(), -42);
    EXPECT_EQ(dict.at("blob").asData()->size(), 70000u);
    EXPECT_EQ(dict.at("yes").asBool(), true);
    EXPECT_EQ(dict.at("real").asReal(), -0.125);
}

TEST(PropertyListTest, AccessorsGiveNothingForOtherTypes) {
    const PropertyList text = PropertyList::fromString("x");
    EXPECT_EQ(text.type(), PropertyList::Type::String);
    EXPECT_EQ(text.asDictionary(), nullptr);
    EXPECT_EQ(text.asData(), nullptr);
    EXPECT_FALSE(text.asInteger());
    EXPECT_FALSE(text.asBool());
    EXPECT_FALSE(PropertyList::fromInteger(1).asBool());
    EXPECT_FALSE(PropertyList::fromBool(true).asInteger());
    EXPECT_FALSE(PropertyList::fromInteger(1) == PropertyList::fromReal(1.0));
}

TEST(PropertyListTest, DecodesXmlPropertyLists) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.example.Thing</string>
  <key>Count</key><integer>-7</integer>
  <key>Ratio</key><real>2.5</real>
  <key>Enabled</key><true/>
  <key>Blob</key><data>AAEC</data>
  <key>Types</key><array><string>gltf</string></array>
</dict>
</plist>
)";
    auto decoded = decodePropertyList(bytesOf(xml));
    ASSERT_TRUE(decoded) << decoded.error().message;
    const auto& dict = *decoded->asDictionary();
    EXPECT_EQ(*dict.at("CFBundleIdentifier").asString(), "com.example.Thing");
    EXPECT_EQ(dict.at("Count").asInteger(), -7);
    EXPECT_EQ(dict.at("Ratio").asReal(), 2.5);
    EXPECT_EQ(dict.at("Enabled").asBool(), true);
    EXPECT_EQ(*dict.at("Blob").asData(), (PropertyList::Data{0, 1, 2}));
    EXPECT_EQ(*dict.at("Types").asArray()->at(0).asString(), "gltf");
}

TEST(PropertyListTest, RefusesMalformedInputWithAReason) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "empty"},
        {"plain text", "hello world", "neither"},
        {"JSON", "{\"a\": 1}", "neither"},
        {"bad bplist header only", "bplist00", "damaged"},
        {"bplist with garbage", std::string("bplist00") + std::string(40, '\xff'), "damaged"},
        {"unclosed XML", "<plist><dict><key>a</key>", "XML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodePropertyList(bytesOf(c.bytes));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().domain, kPropertyListErrorDomain);
        EXPECT_EQ(decoded.error().code, 1);
        EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << decoded.error().message;
    }
}

TEST(PropertyListTest, EveryTruncationOfABinaryListFails) {
    auto encoded = encodeBinaryPropertyList(sampleTree());
    ASSERT_TRUE(encoded);
    // Cut within the offset table and trailer, where a reader must notice the damage.
    for (std::size_t cut = encoded->size() - 48; cut < encoded->size(); ++cut) {
        SCOPED_TRACE(cut);
        auto decoded = decodePropertyList(std::span(encoded->data(), cut));
        EXPECT_FALSE(decoded);
    }
    for (std::size_t cut : {std::size_t{1}, std::size_t{7}, std::size_t{9}, encoded->size() / 2}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(decodePropertyList(std::span(encoded->data(), cut)));
    }
}

TEST(PropertyListTest, DatesAreNamedAsUnsupported) {
    const std::string xml =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>when</key>"
        "<date>2024-01-02T03:04:05Z</date></dict></plist>";
    auto decoded = decodePropertyList(bytesOf(xml));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().code, 2);
    EXPECT_NE(decoded.error().message.find("date at /when"), std::string::npos) << decoded.error().message;
}

TEST(PropertyListTest, TopLevelNeedNotBeADictionary) {
    const PropertyList list(PropertyList::Array{PropertyList::fromString("a"), PropertyList::fromInteger(300)});
    auto encoded = encodeBinaryPropertyList(list);
    ASSERT_TRUE(encoded);
    auto decoded = decodePropertyList(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, list);
}

// Lists whose texts libplist would hand back with a NUL inside (and then abort on when
// read) or as bytes that are not UTF-8: refused as damaged, never a crash.
TEST(PropertyListTest, RefusesTextsWithNulOrIllFormedUtf8AsDamaged) {
    const auto binary = [](const PropertyList::Dictionary& dict) {
        auto encoded = encodeBinaryPropertyList(PropertyList(dict));
        EXPECT_TRUE(encoded);
        return encoded ? *encoded : std::vector<std::uint8_t>{};
    };
    // "éb" and "éb" as a key are stored as UTF-16; "abc" as ASCII.
    const auto utf16Value = binary({{"k", PropertyList::fromString("\xC3\xA9" "b")}});
    const auto utf16Key = binary({{"\xC3\xA9" "b", PropertyList::fromString("x")}});
    const auto asciiValue = binary({{"k", PropertyList::fromString("abc")}});
    const auto asciiKey = binary({{"abc", PropertyList::fromString("x")}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"XML text with a NUL", "<plist><string>a\0</string></plist>"s},
        {"XML key with a NUL", "<plist><dict><key>a\0</key><string>x</string></dict></plist>"s},
        {"XML key not UTF-8", "<plist><dict><key>\x89</key><string>x</string></dict></plist>"},
        {"XML bare key not UTF-8", "<key>\x89</key>"},
        {"XML text in Latin-1", "<plist><string>/home/u/r\xE9sum\xE9s</string></plist>"},
        {"XML overlong NUL", "<plist><string>\xC0\x80</string></plist>"},
        {"binary UTF-16 text with U+0000", patched(utf16Value, std::string("\x00\xE9\x00\x62", 4),
                                                   std::string("\x00\xE9\x00\x00", 4))},
        {"binary UTF-16 key with U+0000", patched(utf16Key, std::string("\x00\xE9\x00\x62", 4),
                                                  std::string("\x00\x00\x00\x62", 4))},
        {"binary ASCII text not UTF-8", patched(asciiValue, "abc", "a\xE9" "c")},
        {"binary ASCII key not UTF-8", patched(asciiKey, "abc", "\xBD" "bc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodePropertyList(bytesOf(c.bytes));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().domain, kPropertyListErrorDomain);
        EXPECT_EQ(decoded.error().code, kPropertyListDamaged);
    }
    // The patching leaves well-formed lists that differ only in those bytes.
    EXPECT_TRUE(decodePropertyList(utf16Value));
    EXPECT_TRUE(decodePropertyList(utf16Key));
}

// Text that would not read back as given is refused with a message, never written altered
// (a path in Latin-1 would come back cut at its first non-ASCII byte, or as its parent).
TEST(PropertyListTest, RefusesToEncodeTextThatWouldNotReadBackTheSame) {
    struct Case {
        const char* name;
        PropertyList value;
        const char* where;
    };
    const auto text = [](std::string s) { return PropertyList::fromString(std::move(s)); };
    const Case cases[] = {
        {"Latin-1 path", PropertyList::Dictionary{{"path", text("/home/u/r\xE9sum\xE9s")}}, "/path"},
        {"lone continuation byte", PropertyList::Dictionary{{"path", text("/home/u/\xBD")}}, "/path"},
        {"overlong NUL", PropertyList::Dictionary{{"path", text("\xC0\x80")}}, "/path"},
        {"NUL inside", PropertyList::Dictionary{{"path", text(std::string("/a\0b", 4))}}, "/path"},
        {"key not UTF-8", PropertyList::Dictionary{{"\xBD", text("x")}}, "key"},
        {"key with NUL", PropertyList::Dictionary{{std::string("a\0", 2), text("x")}}, "key"},
        {"deep in an array", PropertyList::Array{text("ok"), PropertyList::Array{text("\xFF")}}, "/1/0"},
        {"surrogate", PropertyList::Array{text("\xED\xA0\x80")}, "/0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = encodeBinaryPropertyList(c.value);
        ASSERT_FALSE(encoded);
        EXPECT_EQ(encoded.error().domain, kPropertyListErrorDomain);
        EXPECT_EQ(encoded.error().code, kPropertyListNotEncoded);
        EXPECT_NE(encoded.error().message.find(c.where), std::string::npos) << encoded.error().message;
    }
}

TEST(PropertyListTest, WellFormedUnicodeReadsBackIdentical) {
    const PropertyList tree(PropertyList::Dictionary{
        {"/home/u/r\xC3\xA9sum\xC3\xA9s", PropertyList::fromString("/home/u/\xF0\x9F\x98\x80 \xE2\x82\xAC")},
        {"\xEF\xBF\xBF", PropertyList::fromString("\xF4\x8F\xBF\xBF")},
        {"ascii", PropertyList::fromString("\x7F\x01")},
    });
    auto encoded = encodeBinaryPropertyList(tree);
    ASSERT_TRUE(encoded) << encoded.error().message;
    auto decoded = decodePropertyList(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, tree);
}

TEST(PropertyListTest, FilesPastTheSizeLimitAreDamagedAndNotRead) {
    test::TempDir dir;
    const std::string small = dir.write("small.plist", encodedText(PropertyList::fromString("x")));
    auto read = readPropertyListFile(small);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_TRUE(decodePropertyList(*read));

    // Sparse: 300 MB that cost no disk.
    const std::string large = dir.write("large.plist", encodedText(PropertyList::fromString("x")));
    ASSERT_EQ(::truncate(large.c_str(), 300 << 20), 0);
    auto refused = readPropertyListFile(large);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, kPropertyListErrorDomain);
    EXPECT_EQ(refused.error().code, kPropertyListDamaged);

    const std::string atLimit = dir.write("limit.plist", "");
    ASSERT_EQ(::truncate(atLimit.c_str(), kPropertyListFileSizeLimit), 0);
    EXPECT_TRUE(readPropertyListFile(atLimit));
    ASSERT_EQ(::truncate(atLimit.c_str(), kPropertyListFileSizeLimit + 1), 0);
    EXPECT_FALSE(readPropertyListFile(atLimit));

    EXPECT_EQ(readPropertyListFile(dir.str() + "/missing.plist").error().code, ENOENT);
}

}  // namespace
}  // namespace orvalis
