/*
 * Exercises the Url value type and the free helpers it relies on. It covers building file URLs
 * from absolute paths, editing path components, resolving dot segments, percent-decoding,
 * splitting URI references into optional parts, and parsing full URL strings and printing them
 * back. The table-driven cases use SCOPED_TRACE so that a failing expectation names its input.
 */
#include "platform/foundation/Url.h"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(UrlTest, FileUrlPathOperations) {
    const Url url = Url::fileURL("/models/Duck/Duck.GLTF");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), "/models/Duck/Duck.GLTF");
    EXPECT_EQ(url.lastPathComponent(), "Duck.GLTF");
    EXPECT_EQ(url.pathExtension(), "GLTF");
    EXPECT_EQ(url.deletingLastPathComponent().path(), "/models/Duck");
    EXPECT_EQ(url.deletingLastPathComponent().appendingPathComponent("Duck0.bin").path(), "/models/Duck/Duck0.bin");
    // A trailing slash is dropped from path() but kept as hasDirectoryPath.
    EXPECT_EQ(Url::fileURL("/a/b/").path(), "/a/b");
    EXPECT_TRUE(Url::fileURL("/a/b/").hasDirectoryPath());
    // A leading dot marks a hidden name, not an extension, so neither a dotfile nor a name without
    // a dot has one.
    EXPECT_EQ(Url::fileURL("/a/.hidden").pathExtension(), "");
    EXPECT_EQ(Url::fileURL("/a/noext").pathExtension(), "");
}

TEST(UrlTest, StandardizationResolvesDotSegments) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/../c", "/a/c"},   {"/a/./b//c/", "/a/b/c"}, {"/../x", "/x"},
        {"/a/b/../../..", "/"},  {"a/../../b", "../b"},    {"/", "/"},
    };
    // Traced examples: /a/b/../c removes b for the "..". An absolute path cannot climb above the
    // root, so /../x gives /x, while a relative path keeps the ".." it cannot resolve, so
    // a/../../b gives ../b. Empty segments, "." segments and a trailing slash all vanish.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(standardizePath(c.in), c.out);
    }
    // appendingPathComponent leaves ".." in place and standardized() resolves it. The space in the
    // name stays literal in path().
    EXPECT_EQ(Url::fileURL("/docs/model").appendingPathComponent("../tex/a b.png").standardized().path(),
              "/docs/tex/a b.png");
}

TEST(UrlTest, PercentDecoding) {
    // %20 decodes to a space, and hex digits are accepted in either case.
    EXPECT_EQ(percentDecode("Duck%20geometry%200.bin"), "Duck geometry 0.bin");
    EXPECT_EQ(percentDecode("%C3%A9t%c3%a9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(percentDecode("plain"), "plain");
    // A % must be followed by exactly two hex digits. A cut escape or a non-hex digit makes the
    // whole decode fail instead of passing the text through.
    for (const char* bad : {"%", "%4", "a%zz", "%G0", "x%"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(percentDecode(bad).has_value());
    }
}

TEST(UrlTest, ComponentsOfUriReferences) {
    struct Case {
        const char* text;
        bool parses;
        bool scheme, host, query, fragment;
        const char* path;
    } cases[] = {
        {"buffer.bin", true, false, false, false, false, "buffer.bin"},
        {"sub dir/é.bin", true, false, false, false, false, "sub dir/é.bin"},
        {"file:///tmp/a.bin", true, true, true, false, false, "/tmp/a.bin"},
        {"http://example.org/a.bin", true, true, true, false, false, "/a.bin"},
        {"//host/a.bin", true, false, true, false, false, "/a.bin"},
        {"a.bin?", true, false, false, true, false, "a.bin"},
        {"a.bin#", true, false, false, false, true, "a.bin"},
        {"dir/a:b.bin", true, false, false, false, false, "dir/a:b.bin"},
        {"c:thing", true, true, false, false, false, "thing"},
        {"bad%zz.bin", false, false, false, false, false, ""},
    };
    // A colon before any slash makes the text before it a scheme, as in c:thing, while dir/a:b.bin
    // has a slash first and stays a plain path. A bare ? or # still yields a present, empty query
    // or fragment. //host gives a host without a scheme, and a bad escape rejects the whole
    // reference.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parts = UrlComponents::parse(c.text);
        ASSERT_EQ(parts.has_value(), c.parses);
        if (!parts) continue;
        EXPECT_EQ(parts->scheme.has_value(), c.scheme);
        EXPECT_EQ(parts->host.has_value(), c.host);
        EXPECT_EQ(parts->query.has_value(), c.query);
        EXPECT_EQ(parts->fragment.has_value(), c.fragment);
        EXPECT_EQ(parts->path, c.path);
    }
}

TEST(UrlTest, ParsesFileAndRemoteUrls) {
    const auto file = Url::parse("file:///tmp/Duck%20with%20blanks.gltf");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(file->path(), "/tmp/Duck with blanks.gltf");
    // absoluteString encodes each space again as %20, and parsing that text yields an equal Url.
    EXPECT_EQ(file->absoluteString(), "file:///tmp/Duck%20with%20blanks.gltf");
    EXPECT_EQ(Url::parse(file->absoluteString()), file);

    const auto remote = Url::parse("https://example.org/m/Duck.gltf?x=1");
    ASSERT_TRUE(remote);
    EXPECT_FALSE(remote->isFileURL());
    EXPECT_EQ(remote->pathExtension(), "gltf");
    EXPECT_EQ(remote->absoluteString(), "https://example.org/m/Duck.gltf?x=1");

    // Texts without an authority print without one.
    for (const char* opaque : {"mailto:someone@example.org", "x-scheme:com.example.Pane?item=a%20b"}) {
        SCOPED_TRACE(opaque);
        // Texts without an authority print back exactly as given, escapes included.
        EXPECT_EQ(Url::parse(opaque)->absoluteString(), opaque);
    }

    // Text without a scheme is not a URL.
    EXPECT_FALSE(Url::parse("no-scheme/path"));
    EXPECT_FALSE(Url::parse("file://otherhost/x"));
}

}  // namespace
}  // namespace orvalis
