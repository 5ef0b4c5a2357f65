#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "SnapshotHosts.h"
#include "common-core/SnapshotMessage.h"
#include "common-core/SnapshotSourceHost.h"
#include "common-core/SnapshotURLNormalizer.h"

namespace orvalis {
namespace {

using SnapshotURLNormalizer::normalize;

TEST(SnapshotURLNormalizerTest, NormalisesAddressesIntoKeys) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://WWW.Printables.TEST/Model/123-Boat/?lang=en#gallery", "https://www.printables.test/Model/123-Boat"},
        {"HTTPS://Example.COM/A/B", "HTTPS://example.com/A/B"},
        {"https://example.com/", "https://example.com/"},
        {"https://example.com", "https://example.com"},
        {"https://example.com/?q=1", "https://example.com/"},
        {"https://example.com/a//", "https://example.com/a/"},
        {"https://User:PassWord@Example.COM:8443/x/", "https://User:PassWord@example.com:8443/x"},
        {"https://[2001:DB8::1]:8080/p", "https://[2001:db8::1]:8080/p"},
        {"//CDN.Example.com/img.png?w=200", "//cdn.example.com/img.png"},
        {"/relative/path/", "/relative/path"},
        {"https://example.com/a/?x=1 ", "https://example.com/a"},  // the blank belongs to the query
        {" https://Example.com/a/", " https://Example.com/a"},      // no scheme: a relative path
        {"https://example.com/100%25/", "https://example.com/100%25"},
        {"https://example.com/bad%zz", std::nullopt},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>"));
        EXPECT_EQ(normalize(c.text), c.expected);
    }
}

TEST(SnapshotSourceHostTest, ClassifiesBySubstringOfTheHost) {
    test::ScopedSnapshotHosts hosts;
    struct Case {
        std::optional<std::string> text;
        SnapshotSourceHost expected;
    };
    const Case cases[] = {
        {"makerworld.test", SnapshotSourceHost::makerworld},
        {"MakerWorld.Test", SnapshotSourceHost::makerworld},
        {"https://www.printables.test/model/1", SnapshotSourceHost::printables},
        {"https://cdn.makerworld.test.example.net/x", SnapshotSourceHost::makerworld},
        {"https://example.com/?ref=printables.test", SnapshotSourceHost::unknown},
        {"example.com/printables.test", SnapshotSourceHost::printables},  // no host: the whole text
        {"https://example.com/", SnapshotSourceHost::unknown},
        {"", SnapshotSourceHost::unknown},
        {std::nullopt, SnapshotSourceHost::unknown},
        {"https://makerworld.test%zz", SnapshotSourceHost::makerworld},  // unparsable: the whole text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>"));
        EXPECT_EQ(SnapshotSourceHosts::classify(c.text), c.expected);
    }
}

TEST(SnapshotSourceHostTest, UnsetHostNamesMatchNothing) {
    EXPECT_EQ(SnapshotSourceHosts::classify("https://www.printables.test/model/1"), SnapshotSourceHost::unknown);
    EXPECT_EQ(SnapshotSourceHosts::classify("anything"), SnapshotSourceHost::unknown);
    EXPECT_EQ(rawValue(SnapshotSourceHost::printables), "");
    EXPECT_EQ(fromRawValue<SnapshotSourceHost>(""), std::nullopt);
}

TEST(SnapshotSourceHostTest, RawTextsAndJSON) {
    test::ScopedSnapshotHosts hosts;
    const std::pair<SnapshotSourceHost, std::string> cases[] = {
        {SnapshotSourceHost::printables, test::kPrintablesHost},
        {SnapshotSourceHost::makerworld, test::kMakerWorldHost},
        {SnapshotSourceHost::unknown, "unknown"},
    };
    for (const auto& [host, raw] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(rawValue(host), raw);
        EXPECT_EQ(fromRawValue<SnapshotSourceHost>(raw), host);
        EXPECT_EQ(decodeJSON<SnapshotSourceHost>(encodeJSON(host)), host);
        EXPECT_EQ(std::hash<SnapshotSourceHost>{}(host), std::hash<std::string>{}(raw));
    }
    EXPECT_EQ(allCases<SnapshotSourceHost>()[0], SnapshotSourceHost::printables);
    EXPECT_EQ(fromRawValue<SnapshotSourceHost>("Unknown"), std::nullopt);
    EXPECT_EQ(decodeJSON<SnapshotSourceHost>("\"www.printables.test\""), std::nullopt);
}

TEST(SnapshotSourceHostTest, ExtractsTheHostAsWritten) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://User@Host.Example:80/x", "Host.Example"},
        {"https://www.printables.test/model/1", "www.printables.test"},
        {"host.example", std::nullopt},
        {"file:///tmp/x", std::nullopt},
        {"https://bad%zz/", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>"));
        EXPECT_EQ(SnapshotSourceHosts::extractHost(c.text), c.expected);
    }
}

const char* const kFullMessage = R"json({
  "download_url": "https://www.printables.test/model/1-boat/files/99",
  "source_page_url": "https://WWW.printables.test/model/1-boat/?lang=en",
  "download_display_name": "boat.3mf",
  "title": "Boat \"Mk II\"",
  "author": "Ann",
  "gallery_images": [
    {"source_url": "https://media.printables.test/a.png", "mime": "image/png", "base64": "aGVsbG8=", "order": 0, "extra": true},
    {"source_url": "https://media.printables.test/b.jpg", "mime": "image/jpeg", "base64": "d29ybGQ=", "order": 1}
  ],
  "source_host": "www.printables.test",
  "captured_at": "2024-05-06T07:08:09Z",
  "unknown_key": [1, 2, 3]
})json";

TEST(SnapshotMessageTest, DecodesEveryField) {
    const auto message = SnapshotMessage::decode(kFullMessage);
    ASSERT_TRUE(message) << message.error().message;
    EXPECT_EQ(message->downloadURL, "https://www.printables.test/model/1-boat/files/99");
    EXPECT_EQ(message->sourcePageURL, "https://WWW.printables.test/model/1-boat/?lang=en");
    EXPECT_EQ(message->normalizedSourcePageURL(), "https://www.printables.test/model/1-boat");
    EXPECT_EQ(message->downloadDisplayName, "boat.3mf");
    EXPECT_EQ(message->title, "Boat \"Mk II\"");
    EXPECT_EQ(message->author, "Ann");
    ASSERT_EQ(message->galleryImages.size(), 2u);
    EXPECT_EQ(message->galleryImages[1].sourceURL, "https://media.printables.test/b.jpg");
    EXPECT_EQ(message->galleryImages[1].mime, "image/jpeg");
    EXPECT_EQ(message->galleryImages[1].order, 1);
    EXPECT_EQ(message->galleryImages[0].decodedData(), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(message->sourceHost, "www.printables.test");
    EXPECT_EQ(message->capturedAt, "2024-05-06T07:08:09Z");
}

TEST(SnapshotMessageTest, OptionalAndRequiredKeys) {
    const std::string base =
        R"("download_url":"d","source_page_url":"p","gallery_images":[],"source_host":"h","captured_at":"c")";
    struct Case {
        std::string json;
        bool decodes;
    };
    const Case cases[] = {
        {"{" + base + R"(,"title":"t"})", true},
        {"{" + base + R"(,"title":"t","author":null,"download_display_name":null})", true},
        {"{" + base + R"(,"title":null})", false},
        {"{" + base + "}", false},
        {"{" + base + R"(,"title":5})", false},
        {"{" + base + R"(,"title":"t","author":5})", false},
        {R"({"download_url":"d","source_page_url":"p","title":"t","source_host":"h","captured_at":"c"})", false},
        {R"({"download_url":"d","source_page_url":"p","title":"t","gallery_images":{},"source_host":"h","captured_at":"c"})",
         false},
        {R"({"download_url":"d","source_page_url":"p","title":"t","gallery_images":[{"source_url":"s","mime":"m","base64":""}],"source_host":"h","captured_at":"c"})",
         false},
        {R"({"download_url":"d","source_page_url":"p","title":"t","gallery_images":[{"source_url":"s","mime":"m","base64":"","order":1.5}],"source_host":"h","captured_at":"c"})",
         false},
        {R"({"download_url":"d","source_page_url":"p","title":"t","gallery_images":[{"source_url":"s","mime":"m","base64":"","order":-3}],"source_host":"h","captured_at":"c"})",
         true},
        {R"({"download_url":"d","source_page_url":"p","title":"t","gallery_images":[null],"source_host":"h","captured_at":"c"})",
         false},
        {"[]", false},
        {"{" + base + R"(,"title":"t")", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto message = SnapshotMessage::decode(c.json);
        EXPECT_EQ(message.has_value(), c.decodes);
        if (!message) {
            EXPECT_EQ(message.error().domain, "SnapshotMessage");
        }
    }
    const auto nullAuthor = SnapshotMessage::decode("{" + base + R"(,"title":"t","author":null})");
    ASSERT_TRUE(nullAuthor);
    EXPECT_EQ(nullAuthor->author, std::nullopt);
    EXPECT_EQ(nullAuthor->downloadDisplayName, std::nullopt);
}

// "order" is decoded as the platform's JSON decoder decodes an integer: any number whose
// value is integral and fits 64 bits, however it is written.
TEST(SnapshotMessageTest, OrderIsAnyIntegralNumberThatFitsSixtyFourBits) {
    const struct {
        const char* text;
        std::optional<std::int64_t> order;
    } cases[] = {
        {"7", 7},
        {"-3", -3},
        {"1.0", 1},
        {"1e2", 100},
        {"2.5E1", 25},
        {"-0.0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-9.223372036854775808e18", INT64_MIN},
        {"1.5", std::nullopt},
        {"1e-2", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"9.223372036854775808e18", std::nullopt},
        {"1e300", std::nullopt},
        {"\"1\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string json =
            R"({"download_url":"d","source_page_url":"p","title":"t","gallery_images":[{"source_url":"s","mime":"m","base64":"","order":)" +
            std::string(c.text) + R"(}],"source_host":"h","captured_at":"c"})";
        const auto message = SnapshotMessage::decode(json);
        ASSERT_EQ(message.has_value(), c.order.has_value());
        if (message) {
            EXPECT_EQ(message->galleryImages.at(0).order, *c.order);
        } else {
            EXPECT_EQ(message.error().message, "Invalid snapshot message: gallery_images[0]: \"order\" is not a signed 64-bit integer");
        }
    }
}

TEST(SnapshotMessageTest, EncodesInFieldOrderAndLeavesOutAbsentKeys) {
    SnapshotMessage message{"https://d.test/f", "https://p.test/m", std::nullopt, "Line\n\"two\"\\ ✓", std::nullopt,
                            {{"https://i.test/a.png", "image/png", "aGk=", 3}}, "p.test", "now"};
    EXPECT_EQ(message.encode(),
              R"({"download_url":"https://d.test/f","source_page_url":"https://p.test/m","title":"Line\n\"two\"\\ ✓",)"
              R"("gallery_images":[{"source_url":"https://i.test/a.png","mime":"image/png","base64":"aGk=","order":3}],)"
              R"("source_host":"p.test","captured_at":"now"})");
    EXPECT_EQ(SnapshotMessage::decode(message.encode()), message);

    message.downloadDisplayName = "boat.3mf";
    message.author = "";
    message.galleryImages.clear();
    const std::string json = message.encode();
    EXPECT_NE(json.find(R"("source_page_url":"https://p.test/m","download_display_name":"boat.3mf","title")"),
              std::string::npos);
    EXPECT_NE(json.find(R"("author":"","gallery_images":[])"), std::string::npos);
    EXPECT_EQ(SnapshotMessage::decode(json), message);

    const auto full = SnapshotMessage::decode(kFullMessage);
    ASSERT_TRUE(full);
    EXPECT_EQ(SnapshotMessage::decode(full->encode()), *full);
}

TEST(SnapshotMessageTest, EncodingKeepsControlCharactersAndBadBytesValidJSON) {
    SnapshotMessage message{"\x01\x1f", "p", std::nullopt, std::string("a\xFF" "b", 3), std::nullopt, {}, "h", "c"};
    const auto decoded = SnapshotMessage::decode(message.encode());
    ASSERT_TRUE(decoded) << message.encode();
    EXPECT_EQ(decoded->downloadURL, "\x01\x1f");
    EXPECT_EQ(decoded->title, "a\xEF\xBF\xBD" "b");
}

TEST(SnapshotMessageTest, GalleryImageHelpers) {
    const SnapshotMessage::GalleryImage image{"https://CDN.Test/a.png?w=1", "image/png", "aGVsbG8=", 0};
    EXPECT_EQ(image.normalizedSourceURL(), "https://cdn.test/a.png");
    for (const std::string bad : {"aGVsbG8", "aGVs bG8=", "aGVsbG8=\n", "aGVsbG8*"}) {
        SnapshotMessage::GalleryImage invalid = image;
        invalid.base64 = bad;
        EXPECT_EQ(invalid.decodedData(), std::nullopt) << bad;
    }
    SnapshotMessage::GalleryImage unparsable = image;
    unparsable.sourceURL = "https://cdn.test/%zz";
    EXPECT_EQ(unparsable.normalizedSourceURL(), "https://cdn.test/%zz");
    const SnapshotMessage page{"d", "  ", std::nullopt, "t", std::nullopt, {}, "h", "c"};
    EXPECT_EQ(page.normalizedSourcePageURL(), "  ");
}

}  // namespace
}  // namespace orvalis
