#include "platform/foundation/PropertyList.h"

#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace orvalis {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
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

}  // namespace
}  // namespace orvalis
