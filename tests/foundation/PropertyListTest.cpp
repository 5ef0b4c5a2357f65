/*
 * Exercises the property-list codec. encodeBinaryPropertyList writes a PropertyList tree as a
 * binary list, decodePropertyList reads binary or XML bytes back into a tree, and
 * readPropertyListFile loads a file subject to a size limit. Round trips check that each value
 * type and each width the writer picks survive unchanged. Tables of inputs, many built byte by
 * byte with binaryList and its helpers, check that each damaged or unsupported input fails with
 * the property-list domain, a code, and a message naming the fault and often its path such as
 * /k/k. Texts that would not read back unchanged are refused both when written and when read.
 */
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/PropertyListFixtures.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

using namespace std::string_literals;
using test::binaryList;
using test::counted;
using test::kCountByte;
using test::kOffsetSizeByte;
using test::kRefSizeByte;
using test::kTableByte;
using test::kTopByte;
using test::withTrailerByte;

// Views the string's bytes without copying, so the string must outlive the returned span.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// `encoded` with the first occurrence of `from` replaced by `to` (of the same length).
std::string patched(const std::vector<std::uint8_t>& encoded, const std::string& from, const std::string& to) {
    std::string bytes(encoded.begin(), encoded.end());
    // Only the first match is replaced. If there is no match, the expectation fails and the bytes
    // come back unaltered.
    const auto at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << "fixture bytes not found";
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

// Returns the encoded bytes as a string for writing to a file, or an empty string after recording
// the failure.
std::string encodedText(const PropertyList& value) {
    auto encoded = encodeBinaryPropertyList(value);
    // gtest builds the streamed text only on failure, so error() is read only when encoded holds
    // an error.
    EXPECT_TRUE(encoded) << encoded.error().message;
    return encoded ? std::string(encoded->begin(), encoded->end()) : std::string();
}

// One value of each type plus edge values. These include empty text and data, both int64 extremes,
// a negative real, nested and empty containers, text with non-ASCII and markup characters, and a
// 70000-byte blob.
PropertyList sampleTree() {
    PropertyList::Data blob(70000);
    // i × 7 truncated to a byte. For example, i = 40 gives 280, stored as 24, so the blob is not
    // one repeated byte.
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
    // Guards the header read on the next line against a short buffer.
    ASSERT_GE(encoded->size(), 8u);
    EXPECT_EQ(std::string(encoded->begin(), encoded->begin() + 8), "bplist00");
    auto decoded = decodePropertyList(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().message;
    // Compares the whole tree; the lines after it check single values through their accessors.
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
    // A scalar accessor of the wrong type gives an empty result, and a pointer accessor gives
    // nullptr.
    EXPECT_FALSE(text.asInteger());
    EXPECT_FALSE(text.asBool());
    // Integer and bool do not convert into each other in either direction.
    EXPECT_FALSE(PropertyList::fromInteger(1).asBool());
    EXPECT_FALSE(PropertyList::fromBool(true).asInteger());
    // Equality compares the type as well as the value.
    EXPECT_FALSE(PropertyList::fromInteger(1) == PropertyList::fromReal(1.0));
}

TEST(PropertyListTest, DecodesXmlPropertyLists) {
    // A full document with prolog and document type. The <data> content is Base64 and reads as the
    // bytes 0, 1, 2.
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
    // Each reason is a fragment of the message: "empty" for no bytes, "neither" for bytes in
    // neither form, "damaged" for a broken binary list and "XML" for a broken XML list.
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
        // Every input in this table gives code 1.
        EXPECT_EQ(decoded.error().code, 1);
        EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << decoded.error().message;
    }
}

// One refused input: its bytes, the code expected and a fragment its message must contain.
struct MalformedCase {
    const char* name;
    std::string bytes;
    int code;
    const char* reason;  // a part of the message
};

// SCOPED_TRACE attaches the case name to any failure inside this call.
void expectRefused(const MalformedCase& c) {
    SCOPED_TRACE(c.name);
    auto decoded = decodePropertyList(bytesOf(c.bytes));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().domain, kPropertyListErrorDomain);
    EXPECT_EQ(decoded.error().code, c.code);
    EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << decoded.error().message;
}

// One accepted input with the tree it must decode to.
struct ReadCase {
    const char* name;
    std::string bytes;
    PropertyList expected;
};

// Equality with expected covers every value and type in the decoded tree.
void expectReads(const ReadCase& c) {
    SCOPED_TRACE(c.name);
    auto decoded = decodePropertyList(bytesOf(c.bytes));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, c.expected);
}

TEST(PropertyListTest, RefusesMalformedBinaryListsWithAReason) {
    // valid is 45 bytes: the 8-byte header, objects at offsets 8 and 10, the offset table at 11
    // and 12, and the 32-byte trailer. The trailer cases below each change one byte of it.
    const std::string valid = binaryList({"\xA1\x01", "\x09"});
    // Confirms the base is accepted, so each refusal below comes from its single change.
    ASSERT_TRUE(decodePropertyList(bytesOf(valid)));
    // Builds levels objects, each holding a two-byte big-endian reference to the next, then one
    // leaf. For example, i = 300 writes the reference 301 as bytes 0x01 and 0x2D.
    const auto deep = [](unsigned levels) {
        std::vector<std::string> objects;
        for (unsigned i = 0; i < levels; ++i) objects.push_back("\xA1"s + char((i + 1) >> 8) + char((i + 1) & 0xFF));
        objects.push_back("\x09");
        return binaryList(objects, 0, 2);
    };
    // Arrays of 255 references to the next one, four deep: about 4 billion values.
    std::vector<std::string> bomb;
    // Each level's marker takes its count, 255, from a following one-byte integer, and every
    // two-byte reference names object level + 1. The 255^4 leaves thus come from a file of only
    // about two kilobytes.
    for (int level = 0; level < 4; ++level) {
        bomb.push_back("\xAF\x10\xFF");
        for (int i = 0; i < 255; ++i) bomb.back() += "\x00"s + char(level + 1);
    }
    bomb.push_back("\x09");
    // Against valid's layout, an object count of 3, a top object of 2 or an offset table at 60
    // each point past what the 45 bytes hold.
    constexpr int kDamaged = kPropertyListDamaged, kUnsupported = kPropertyListUnsupportedValue;
    // Bytes 11 and 12 of valid are the offsets of objects 0 and 1. Setting them to 3 or 11 (0x0B)
    // places an object inside the header or on the offset table itself, and the message names the
    // object's number.
    const MalformedCase cases[] = {
        {"key holding U+0000, length of 16 bytes", test::nulKeyWithWideLength(4), kDamaged, "2^4 bytes"},
        {"key holding U+0000, length of 32 bytes", test::nulKeyWithWideLength(5), kDamaged, "2^5 bytes"},
        {"too short for a trailer", "bplist00" + std::string(31, '\0'), kDamaged, "damaged or truncated"},
        {"offset size 0", withTrailerByte(valid, kOffsetSizeByte, 0), kDamaged, "damaged or truncated"},
        {"offset size 9", withTrailerByte(valid, kOffsetSizeByte, 9), kDamaged, "damaged or truncated"},
        {"reference size 0", withTrailerByte(valid, kRefSizeByte, 0), kDamaged, "damaged or truncated"},
        {"no objects", withTrailerByte(valid, kCountByte, 0), kDamaged, "damaged or truncated"},
        {"more objects than the table holds", withTrailerByte(valid, kCountByte, 3), kDamaged, "damaged or truncated"},
        {"top object out of range", withTrailerByte(valid, kTopByte, 2), kDamaged, "damaged or truncated"},
        {"offset table in the header", withTrailerByte(valid, kTableByte, 8), kDamaged, "damaged or truncated"},
        {"offset table past the trailer", withTrailerByte(valid, kTableByte, 60), kDamaged, "damaged or truncated"},
        {"offset into the header", std::string(valid).replace(11, 1, "\x03"), kDamaged, "object 0 placed outside"},
        {"offset into the offset table", std::string(valid).replace(12, 1, "\x0B"), kDamaged,
         "object 1 placed outside"},
        {"reference out of range", binaryList({"\xA1\x07", "\x09"}), kDamaged, "reference to object 7 of 2"},
        {"length not an integer", binaryList({"\x5F\x21\x00\x01"s}), kDamaged, "length that is not an integer"},
        {"length past the objects", binaryList({"\x5E" "abc"}), kDamaged, "length of 14 past the end"},
        {"length of 2^64-1 bytes", binaryList({counted(0x4, 3, ~0ull) + "abc"}), kDamaged, "past the end"},
        {"length cut short", binaryList({"\x4F\x13\x00\x00"s}), kDamaged, "length past the end"},
        {"array longer than its references", binaryList({"\xA5\x01", "\x09"}), kDamaged, "length of 5 past the end"},
        {"dictionary longer than its references", binaryList({"\x51k", "\x09", "\xD2\x00\x01"s}, 2), kDamaged,
         "length of 2 past the end"},
        {"integer of 32 bytes", binaryList({"\x15" + std::string(32, '\0')}), kDamaged, "integer of 2^5 bytes"},
        {"16-byte integer beyond 64 bits", binaryList({"\x14" + std::string(7, '\0') + "\x01" + std::string(8, '\0')}),
         kDamaged, "beyond 64 bits"},
        {"16-byte integer of 2^63", binaryList({"\x14" + std::string(8, '\0') + "\x80" + std::string(7, '\0')}),
         kDamaged, "beyond 64 bits"},
        {"integer cut short", binaryList({"\x13\x00\x01"s}), kDamaged, "integer past the end"},
        {"real of 2 bytes", binaryList({"\x21\x00\x00"s}), kDamaged, "real of 2^1 bytes"},
        {"real cut short", binaryList({"\x23\x00\x00\x00"s}), kDamaged, "real past the end"},
        {"fill byte", binaryList({"\x0F"}), kDamaged, "fill byte"},
        {"unknown marker 0x0C", binaryList({"\x0C"}), kDamaged, "unknown marker 0x0C"},
        {"unknown marker 0x70", binaryList({"\x70"}), kDamaged, "unknown marker 0x70"},
        {"unknown marker 0x31", binaryList({"\x31"}), kDamaged, "unknown marker 0x31"},
        {"unknown marker 0xF0", binaryList({"\xF0"}), kDamaged, "unknown marker 0xF0"},
        {"array holding itself", binaryList({"\xA1\x00"s}), kDamaged, "holds itself"},
        {"dictionaries holding each other", binaryList({"\xD1\x02\x01", "\xD1\x02\x00"s, "\x51k"}), kDamaged,
         "holds itself at /k/k"},
        {"key that is not a text", binaryList({"\xD1\x01\x01", "\x10\x05"}), kDamaged, "key that is not a text"},
        {"one key twice", binaryList({"\xD2\x01\x01\x02\x02", "\x51k", "\x09"}), kDamaged, "key “k” twice"},
        {"lone high surrogate", binaryList({"\x62\xD8\x00\x00\x61"s}), kDamaged, "lone UTF-16 surrogate"},
        {"lone low surrogate", binaryList({"\x61\xDC\x00"s}), kDamaged, "lone UTF-16 surrogate"},
        {"high surrogate at the end", binaryList({"\x62\x00\x61\xDB\xFF"s}), kDamaged, "lone UTF-16 surrogate"},
        {"key with a lone surrogate", binaryList({"\xD1\x01\x02", "\x61\xD8\x01", "\x09"}), kDamaged,
         "key with a lone UTF-16 surrogate"},
        {"UTF-16 text holding U+0000", binaryList({"\xA1\x01", "\x62\x00\x61\x00\x00"s}), kDamaged,
         "text with a NUL character at /0"},
        {"nesting 513 deep", deep(513), kDamaged, "nests too deeply"},
        {"shared arrays four deep", binaryList(bomb, 0, 2), kDamaged, "far more memory"},
        {"null", binaryList({"\xA1\x01", "\x00"s}), kUnsupported, "null at /0"},
        {"date", binaryList({"\xD1\x01\x02", "\x51t", "\x33" + std::string(8, '\0')}), kUnsupported, "date at /t"},
        {"uid", binaryList({"\x80\x01"}), kUnsupported, "uid at the top level"},
        {"set", binaryList({"\xC1\x01", "\x09"}), kUnsupported, "set"},
    };
    // Each case must fail with its own code and message fragment.
    for (const auto& c : cases) expectRefused(c);
    // 512 levels is the deepest accepted, one below the 513 refused above.
    EXPECT_TRUE(decodePropertyList(bytesOf(deep(512))));
}

// Forms a conforming writer may use although libplist does not: each reads as its value.
TEST(PropertyListTest, ReadsEveryBinaryFormOfTheValuesItCarries) {
    // Shorthands for the expected values in the table below.
    const auto integer = [](std::int64_t n) { return PropertyList::fromInteger(n); };
    const auto text = [](std::string t) { return PropertyList::fromString(std::move(t)); };
    using Array = PropertyList::Array;
    // Each case is a form the reader must accept. Integers of 8 and 16 bytes are signed, so all
    // 0xFF reads as -1, while shorter ones are unsigned, so 0xFF reads as 255. Reals come in 4 and
    // 8 bytes, and a length may be written as a separate integer even below 15. Offsets and
    // references may be 2, 4 or 8 bytes wide.
    const ReadCase cases[] = {
        {"1-byte integer", binaryList({"\x10\xFF"}), integer(255)},
        {"2-byte integer", binaryList({"\x11\xFF\xFF"}), integer(65535)},
        {"4-byte integer", binaryList({"\x12\xFF\xFF\xFF\xFF"}), integer(4294967295)},
        {"8-byte integer", binaryList({"\x13" + std::string(8, '\xFF')}), integer(-1)},
        {"16-byte integer", binaryList({"\x14" + std::string(15, '\0') + "\x05"}), integer(5)},
        {"16-byte negative integer", binaryList({"\x14" + std::string(16, '\xFF')}), integer(-1)},
        {"4-byte real", binaryList({"\x22\xBE\x00\x00\x00"s}), PropertyList::fromReal(-0.125)},
        {"8-byte real", binaryList({"\x23\x40\x04\x00\x00\x00\x00\x00\x00"s}), PropertyList::fromReal(2.5)},
        {"length of 8 bytes", binaryList({counted(0x5, 3, 3) + "abc"}), text("abc")},
        {"length of 1 byte above 14", binaryList({counted(0x5, 0, 15) + "fifteen letters"}), text("fifteen letters")},
        {"surrogate pair", binaryList({"\x62\xD8\x3D\xDE\x00"s}), text("\xF0\x9F\x98\x80")},
        {"UTF-8 in an ASCII text", binaryList({"\x52\xC3\xA9"}), text("\xC3\xA9")},
        {"one array referred to twice", binaryList({"\xA2\x01\x01", "\xA1\x02", "\x09"}),
         Array{Array{PropertyList::fromBool(true)}, Array{PropertyList::fromBool(true)}}},
        {"2-byte offsets and references",
         binaryList({"\xA2\x00\x01\x00\x01"s, "\x51z"}, 0, 2), Array{text("z"), text("z")}},
        {"4-byte offsets and references", binaryList({"\xA1\x00\x00\x00\x01"s, "\x51z"}, 0, 4), Array{text("z")}},
        {"8-byte offsets and references", binaryList({"\xA1"s + std::string(7, '\0') + "\x01", "\x51z"}, 0, 8),
         Array{text("z")}},
        {"empty data", binaryList({"\x40"}), PropertyList::fromData({})},
        {"empty dictionary", binaryList({"\xD0"}), PropertyList()},
    };
    // One array referred to twice reads as two equal copies. Sharing is refused only at the scale
    // of the four-deep case in the previous test.
    for (const auto& c : cases) expectReads(c);
}

// Every width the writer chooses for integers, reals, lengths and offsets reads back as
// written. (References of 4 bytes would take 65536 objects, which libplist writes slowly;
// ReadsEveryBinaryFormOfTheValuesItCarries reads them.)
TEST(PropertyListTest, RoundTripsEveryWidthTheWriterUses) {
    // The values sit where the writer's chosen width changes.
    PropertyList::Array values;
    // Integers on both sides of each width boundary (255/256, 65535/65536, 2^32-1/2^32), plus -1
    // and both int64 extremes.
    for (std::int64_t n : {std::int64_t{0}, std::int64_t{255}, std::int64_t{256}, std::int64_t{65535},
                           std::int64_t{65536}, std::int64_t{4294967295}, std::int64_t{4294967296}, std::int64_t{-1},
                           std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        values.push_back(PropertyList::fromInteger(n));
    // Reals including negative zero, the smallest subnormal and infinity.
    for (double d : {0.0, -0.0, 0.1, 1e300, 5e-324, std::numeric_limits<double>::infinity()})
        values.push_back(PropertyList::fromReal(d));
    // Lengths either side of 14/15 and at the 1-, 2- and 4-byte length widths. Each length yields
    // an ASCII text, a non-ASCII text and a data value.
    for (std::size_t length : {14, 15, 255, 256, 65536}) {
        values.push_back(PropertyList::fromString(std::string(length, 'a')));
        std::string wide;
        // Alternates a four-byte and a two-byte UTF-8 character, so the text holds no ASCII and
        // its byte count differs from its character count.
        for (std::size_t i = 0; i < length; ++i) wide += i % 2 ? "\xC3\xA9" : "\xF0\x9F\x98\x80";
        values.push_back(PropertyList::fromString(wide));
        values.push_back(PropertyList::fromData(PropertyList::Data(length, 0xA5)));
    }
    const PropertyList tree(std::move(values));
    auto encoded = encodeBinaryPropertyList(tree);
    ASSERT_TRUE(encoded) << encoded.error().message;
    auto decoded = decodePropertyList(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, tree);
}

TEST(PropertyListTest, ReadsTheFormsOfXmlText) {
    const auto text = [](std::string t) { return PropertyList::fromString(std::move(t)); };
    using Dict = PropertyList::Dictionary;
    using Array = PropertyList::Array;
    // Each case checks one XML text rule. The five entities and decimal or hex references become
    // UTF-8, CDATA stays literal and comments drop out. White space inside <string> is kept, a
    // bare value needs no <plist> wrapper and empty elements give empty values. Integers allow
    // spaces, a sign and 0x; reals allow exponents and infinity; Base64 may span lines.
    const ReadCase cases[] = {
        {"entities", "<plist><string>&amp;&lt;&gt;&quot;&apos;</string></plist>", text("&<>\"'")},
        {"character references", "<plist><string>&#65;&#x42;&#x1F600;&#233;</string></plist>",
         text("AB\xF0\x9F\x98\x80\xC3\xA9")},
        {"CDATA", "<plist><string>a<![CDATA[<b>&amp;]]>c</string></plist>", text("a<b>&amp;c")},
        {"comment in a text", "<plist><string>a<!-- <not> -->b</string></plist>", text("ab")},
        {"white space kept in a text", "<plist><string> a\r\n b </string></plist>", text(" a\r\n b ")},
        {"value without <plist>", "<array><true/></array>", Array{PropertyList::fromBool(true)}},
        {"prolog, comments and attributes",
         "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version='1.0' >\n<!-- c --><dict>\n"
         "  <key>k</key> <!-- c --> <false></false>\n</dict ></plist>\n<!-- c -->\n",
         Dict{{"k", PropertyList::fromBool(false)}}},
        {"empty elements", "<dict><key/><string/><key>a</key><array/><key>d</key><dict/><key>x</key><data/></dict>",
         Dict{{"", text("")}, {"a", Array{}}, {"d", Dict{}}, {"x", PropertyList::fromData({})}}},
        {"integers", "<array><integer> -0x10 </integer><integer>+7</integer><integer>-9223372036854775808</integer>"
                     "</array>",
         Array{PropertyList::fromInteger(-16), PropertyList::fromInteger(7),
               PropertyList::fromInteger(std::numeric_limits<std::int64_t>::min())}},
        {"reals", "<array><real>1e3</real><real>+infinity</real><real> -.5 </real></array>",
         Array{PropertyList::fromReal(1000), PropertyList::fromReal(std::numeric_limits<double>::infinity()),
               PropertyList::fromReal(-0.5)}},
        {"data over lines", "<data>\n\tAAEC\n\tAw==\n</data>", PropertyList::fromData({0, 1, 2, 3})},
        {"nesting", "<dict><key>a</key><array><dict><key>b</key><array><integer>1</integer></array></dict></array>"
                    "</dict>",
         Dict{{"a", Array{Dict{{"b", Array{PropertyList::fromInteger(1)}}}}}}},
    };
    for (const auto& c : cases) expectReads(c);
}

TEST(PropertyListTest, RefusesMalformedXmlWithAReason) {
    // levels nested empty arrays. 512 must be accepted and 513 refused, the same bound the binary
    // reader keeps.
    const auto nested = [](int levels) {
        std::string xml;
        for (int i = 0; i < levels; ++i) xml += "<array>";
        for (int i = 0; i < levels; ++i) xml += "</array>";
        return xml;
    };
    constexpr int kDamaged = kPropertyListDamaged;
    // Messages name the fault and, where one applies, the path (/0, /d), the element or the
    // entity.
    const MalformedCase cases[] = {
        {"unknown entity", "<string>&nbsp;</string>", kDamaged, "unknown entity &nbsp;"},
        {"unterminated entity", "<string>a & b</string>", kDamaged, "malformed entity"},
        {"character reference to U+0000", "<array><string>a&#0;</string></array>", kDamaged,
         "text with a NUL character at /0"},
        {"character reference to a surrogate", "<string>&#xD800;</string>", kDamaged, "not valid UTF-8"},
        {"character reference beyond Unicode", "<string>&#x110000;</string>", kDamaged, "malformed character"},
        {"character reference without digits", "<string>&#x;</string>", kDamaged, "malformed character"},
        {"document type with declarations", "<!DOCTYPE plist [<!ENTITY x \"y\">]><string>&x;</string>", kDamaged,
         "document type with declarations"},
        {"unclosed comment", "<plist><!-- <string/></plist>", kDamaged, "unclosed comment"},
        {"unclosed CDATA", "<string><![CDATA[abc</string>", kDamaged, "unclosed CDATA"},
        {"one key twice", "<dict><key>k</key><true/><key>k</key><false/></dict>", kDamaged, "key “k” twice"},
        {"key without a value", "<dict><key>k</key></dict>", kDamaged, "<key> without its value"},
        {"value without a key", "<dict><string>a</string><string>b</string></dict>", kDamaged,
         "<string> where a <key> should be"},
        {"key outside a dictionary", "<array><key>k</key></array>", kDamaged, "<key> where a value"},
        {"text between values", "<array><true/> junk <false/></array>", kDamaged, "text where an element"},
        {"two values in <plist>", "<plist><true/><false/></plist>", kDamaged, "<plist> without its end"},
        {"empty <plist>", "<plist> </plist>", kDamaged, "empty <plist>"},
        {"more after the end", "<plist><true/></plist>x", kDamaged, "more after the end"},
        {"two top-level values", "<true/><true/>", kDamaged, "more after the end"},
        {"end tag of another element", "<string>a</data>", kDamaged, "<string> without its end"},
        {"unclosed text", "<string>abc", kDamaged, "<string> without its end"},
        {"element inside a text", "<string>a<b/></string>", kDamaged, "element inside <string>"},
        {"unknown element", "<plist><uid>1</uid></plist>", kDamaged, "<uid> where a value"},
        {"malformed attribute", "<plist version=1.0><true/></plist>", kDamaged, "malformed <plist> tag"},
        {"integer not a number", "<integer>12abc</integer>", kDamaged, "not a 64-bit integer"},
        {"integer of 2^63", "<integer>9223372036854775808</integer>", kDamaged, "not a 64-bit integer"},
        {"integer below -2^63", "<integer>-9223372036854775809</integer>", kDamaged, "not a 64-bit integer"},
        {"empty integer", "<integer/>", kDamaged, "not a 64-bit integer"},
        {"real not a number", "<real>1.5x</real>", kDamaged, "not a number"},
        {"data not Base64", "<data>A*EC</data>", kDamaged, "not Base64"},
        {"content in <true>", "<true>yes</true>", kDamaged, "<true> without its end"},
        {"nesting 513 deep", nested(513), kDamaged, "nests too deeply"},
        {"date", "<dict><key>d</key><date>2024-01-02T03:04:05Z</date></dict>", kPropertyListUnsupportedValue,
         "date at /d"},
    };
    for (const auto& c : cases) expectRefused(c);
    // 512 nested arrays stay within the depth limit.
    EXPECT_TRUE(decodePropertyList(bytesOf(nested(512))));
}

TEST(PropertyListTest, EveryTruncationOfABinaryListFails) {
    auto encoded = encodeBinaryPropertyList(sampleTree());
    ASSERT_TRUE(encoded);
    // Cut within the offset table and trailer, where a reader must notice the damage.
    for (std::size_t cut = encoded->size() - 48; cut < encoded->size(); ++cut) {
        SCOPED_TRACE(cut);
        // Views only the first cut bytes of the encoding.
        auto decoded = decodePropertyList(std::span(encoded->data(), cut));
        EXPECT_FALSE(decoded);
    }
    // Cuts inside the header (1 and 7), just past it (9) and in the middle must fail too.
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
    // The XML date case above expects kPropertyListUnsupportedValue for the same input, and here
    // that code is 2; the message gives the key path.
    EXPECT_EQ(decoded.error().code, 2);
    EXPECT_NE(decoded.error().message.find("date at /when"), std::string::npos) << decoded.error().message;
}

TEST(PropertyListTest, TopLevelNeedNotBeADictionary) {
    // An array at the top, holding an integer (300) too large for one byte.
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
    // Encodes dict, recording a failure and returning no bytes if the writer refuses.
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
    // XML cases place a NUL, a stray continuation byte, Latin-1 bytes or an overlong NUL directly
    // in the document. Binary cases start from the writer's own list and change only the text
    // bytes: the UTF-16 code unit of b becomes U+0000 in the value, and that of é in the key.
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
        // Every case is reported as damaged, not as unsupported.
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
    // where is a message fragment: the path of the bad text, or "key" for a bad key. The surrogate
    // case writes U+D800 in UTF-8 form, which UTF-8 forbids.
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
        // kPropertyListNotEncoded is the writer's refusal code, expected here for every case.
        EXPECT_EQ(encoded.error().code, kPropertyListNotEncoded);
        EXPECT_NE(encoded.error().message.find(c.where), std::string::npos) << encoded.error().message;
    }
}

TEST(PropertyListTest, WellFormedUnicodeReadsBackIdentical) {
    // Valid edge code points: é and an emoji in a key and a path, U+FFFF as a key, U+10FFFF, and
    // DEL with a control character in ASCII text. Each must come back byte for byte.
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
    // write returns the path of the file it created in the temporary directory.
    const std::string small = dir.write("small.plist", encodedText(PropertyList::fromString("x")));
    auto read = readPropertyListFile(small);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_TRUE(decodePropertyList(*read));

    // Sparse: 300 MB that cost no disk.
    const std::string large = dir.write("large.plist", encodedText(PropertyList::fromString("x")));
    // 300 << 20 is 314572800 bytes, far past the limit, so the file must be refused on its size.
    ASSERT_EQ(::truncate(large.c_str(), 300 << 20), 0);
    auto refused = readPropertyListFile(large);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, kPropertyListErrorDomain);
    // A file over the limit counts as damaged, in the property-list domain.
    EXPECT_EQ(refused.error().code, kPropertyListDamaged);

    const std::string atLimit = dir.write("limit.plist", "");
    // Zeros up to exactly the limit are accepted by readPropertyListFile, and one byte more is
    // refused.
    ASSERT_EQ(::truncate(atLimit.c_str(), kPropertyListFileSizeLimit), 0);
    EXPECT_TRUE(readPropertyListFile(atLimit));
    ASSERT_EQ(::truncate(atLimit.c_str(), kPropertyListFileSizeLimit + 1), 0);
    EXPECT_FALSE(readPropertyListFile(atLimit));

    // A missing file gives the system error ENOENT as its code.
    EXPECT_EQ(readPropertyListFile(dir.str() + "/missing.plist").error().code, ENOENT);
}

}  // namespace
}  // namespace orvalis
