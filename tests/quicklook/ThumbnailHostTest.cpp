/*
 * Tests of the thumbnail host: argument parsing into size, scale, input and output, and
 * renderThumbnailRequest, which hands a request to a provider, waits for its handler and returns
 * the drawn image or the provider's error. FakeProvider answers on a detached thread, so the host
 * must take a reply that arrives off the calling thread, and one test shows that a second handler
 * call does not change the result.
 */
#include "platform/quicklook/ThumbnailHost.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Dispatch.h"

namespace orvalis::quicklook {
namespace {

TEST(ThumbnailHostTest, ParsesTheThumbnailerCall) {
    // -s gives the size; without --scale the scale is 1.
    const auto options = parseThumbnailHostArguments({"-s", "256", "/tmp/in.gltf", "/tmp/out.png"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->size, 256);
    EXPECT_EQ(options->scale, 1);
    EXPECT_EQ(options->input, "/tmp/in.gltf");
    EXPECT_EQ(options->output, "/tmp/out.png");
    const auto scaled = parseThumbnailHostArguments({"--scale", "2", "-s", "128", "a", "b"});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->scale, 2);

    // Rejected: no arguments, -s without a value, size 0, a size with trailing characters, one or
    // three paths, a negative scale, and no -s at all.
    const std::vector<std::vector<std::string>> bad = {
        {}, {"-s"}, {"-s", "0", "a", "b"}, {"-s", "12x", "a", "b"}, {"-s", "64", "a"},
        {"-s", "64", "a", "b", "c"}, {"--scale", "-1", "-s", "64", "a", "b"}, {"a", "b"},
    };
    for (const auto& arguments : bad) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_FALSE(parseThumbnailHostArguments(arguments));
    }
}

// Answers from another thread, like the real provider's background task.
class FakeProvider : public ThumbnailProviderBase {
public:
    std::function<void(const FileThumbnailRequest&, ThumbnailHandler)> answer;
    void provideThumbnailForFileRequest(const FileThumbnailRequest& request, ThumbnailHandler handler) override {
        // The thread captures answer, request and handler by value, so it reads nothing from the
        // provider after it starts.
        std::thread([answer = answer, request, handler] { answer(request, handler); }).detach();
    }
};

TEST(ThumbnailHostTest, DrawsTheReplyAtContextSizeTimesScale) {
    FakeProvider provider;
    provider.answer = [](const FileThumbnailRequest& request, ThumbnailHandler handler) {
        handler(ThumbnailReply::replyWithContextSize(request.maximumSize,
                                                     [](DrawingContext& context) {
                                                         RasterImage red(1, 1);
                                                         red.pixels = {255, 0, 0, 255};
                                                         context.drawImage(red, Rect{0, 0, 1, 1});
                                                         return true;
                                                     }),
                std::nullopt);
        // A second answer must not matter.
        handler(nullptr, Error{"X", 1, "late"});
    };
    // A 32x16 maximum size at scale 2.
    const FileThumbnailRequest request{Url::fileURL("/m.gltf"), Size{32, 16}, 2};
    const auto image = renderThumbnailRequest(provider, request);
    ASSERT_TRUE(image) << image.error().message;
    // 32 × 2 = 64 wide and 16 × 2 = 32 high.
    EXPECT_EQ(image->width, 64u);
    EXPECT_EQ(image->height, 32u);
    // The 1 x 1 rectangle at the bottom-left origin is the last row's first pixel.
    EXPECT_EQ(image->pixel(0, 31)[0], 255);
    // Row 0 is the top row, which nothing was drawn on, so it stays transparent.
    EXPECT_EQ(image->pixel(0, 0)[3], 0);
}

TEST(ThumbnailHostTest, PassesTheProvidersErrorOn) {
    FakeProvider provider;
    provider.answer = [](const FileThumbnailRequest&, ThumbnailHandler handler) {
        handler(nullptr, Error{"OrvalisThumbnailExtension", 1, "Unable to render a GLTF thumbnail."});
    };
    // The provider's error message must reach the caller unchanged.
    const auto image = renderThumbnailRequest(provider, {Url::fileURL("/m.gltf"), Size{8, 8}, 1});
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "Unable to render a GLTF thumbnail.");
}

}  // namespace
}  // namespace orvalis::quicklook
