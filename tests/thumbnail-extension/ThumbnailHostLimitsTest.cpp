// The thumbnail host as a whole command, with fake providers: the render runs in a process
// of its own, bounded in memory and wall time, and whatever stops it ends in the icon with a
// log line; the finished picture goes into the output file the caller gave, or nothing is
// written.

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PngCodec.h"
#include "platform/quicklook/ThumbnailHost.h"
#include "support/TestSupport.h"
#include "thumbnail-extension/ThumbnailProvider.h"

#include "support/AddressSanitizer.h"

namespace orvalis {
namespace {

using quicklook::FileThumbnailRequest;
using quicklook::ThumbnailHandler;
using quicklook::ThumbnailHostLimits;
using quicklook::ThumbnailProviderBase;
using quicklook::ThumbnailReply;

// Answers on the calling thread with `behave`.
class FakeProvider : public ThumbnailProviderBase {
public:
    explicit FakeProvider(std::function<void(const FileThumbnailRequest&, ThumbnailHandler)> behave)
        : behave_(std::move(behave)) {}
    void provideThumbnailForFileRequest(const FileThumbnailRequest& request, ThumbnailHandler handler) override {
        behave_(request, std::move(handler));
    }

private:
    std::function<void(const FileThumbnailRequest&, ThumbnailHandler)> behave_;
};

void replyRed(const FileThumbnailRequest& request, const ThumbnailHandler& handler) {
    handler(ThumbnailReply::replyWithContextSize(request.maximumSize,
                                                 [](quicklook::DrawingContext& context) {
                                                     RasterImage red(1, 1);
                                                     red.pixels = {255, 0, 0, 255};
                                                     context.drawImage(red, {0, 0, double(context.width()),
                                                                             double(context.height())});
                                                     return true;
                                                 }),
            std::nullopt);
}

RasterImage expectedIcon(double size) {
    const auto icon = ThumbnailProvider::loadFallbackIcon();
    EXPECT_TRUE(icon);
    quicklook::DrawingContext context(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size));
    if (icon) ThumbnailProvider::drawAspectFit(context, {Url::fileURL("/x.gltf"), {size, size}, 1}, *icon);
    return context.raster();
}

class ThumbnailHostLimitsTest : public testing::Test {
protected:
    void SetUp() override { Bundle::setMainBundlePath(ORVALIS_THUMBNAIL_BUNDLE); }

    int run(const std::string& output, ThumbnailProviderBase* (*makeProvider)(), const ThumbnailHostLimits& limits,
            bool withFallback = true) {
        std::vector<std::string> arguments = {"OrvalisThumbnailExtension", "-s", "32", input, output};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        const quicklook::ThumbnailProviderFactory fallback = [] {
            return std::make_unique<FakeProvider>(ThumbnailProvider::replyWithFallbackIcon);
        };
        return quicklook::runThumbnailHost(
            int(argv.size()), argv.data(), [makeProvider] { return std::unique_ptr<ThumbnailProviderBase>(makeProvider()); },
            withFallback ? fallback : quicklook::ThumbnailProviderFactory{}, limits);
    }

    RasterImage picture(const std::string& path) {
        const auto bytes = readFile(path);
        EXPECT_TRUE(bytes);
        auto image = bytes ? decodePng(*bytes) : Result<RasterImage>(fail(Error{}));
        EXPECT_TRUE(image);
        return image ? *image : RasterImage();
    }

    test::IsolatedHome home;
    test::TempDir dir;
    std::string input = dir.str() + "/model.gltf";
};

ThumbnailProviderBase* redProvider() { return new FakeProvider(replyRed); }

// A picture far larger than a pipe's buffer comes through from the render process whole.
TEST_F(ThumbnailHostLimitsTest, AReplyWithinTheLimitsIsWrittenWhole) {
    static RasterImage noise(512, 512);
    std::uint32_t state = 1;
    for (auto& value : noise.pixels) value = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    for (std::size_t i = 3; i < noise.pixels.size(); i += 4) noise.pixels[i] = 255;
    auto noisy = [] {
        return static_cast<ThumbnailProviderBase*>(new FakeProvider([](auto&, ThumbnailHandler handler) {
            handler(ThumbnailReply::replyWithContextSize({512, 512},
                                                         [](quicklook::DrawingContext& context) {
                                                             context.drawImage(noise, {0, 0, 512, 512});
                                                             return true;
                                                         }),
                    std::nullopt);
        }));
    };
    std::vector<std::string> arguments = {"thumbnailer", "-s", "512", input, dir.str() + "/out.png"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    ASSERT_EQ(quicklook::runThumbnailHost(int(argv.size()), argv.data(),
                                          [noisy] { return std::unique_ptr<ThumbnailProviderBase>(noisy()); }, {},
                                          {std::uint64_t(1) << 30, std::chrono::seconds(30)}),
              0);
    EXPECT_GT(std::filesystem::file_size(dir.str() + "/out.png"), 256u << 10);
    EXPECT_EQ(picture(dir.str() + "/out.png").pixels, noise.pixels);
}

// Every way a render can end without its reply: the icon is written, with a line naming the
// file and why, and the command succeeds.
TEST_F(ThumbnailHostLimitsTest, AStoppedRenderEndsInTheIconWithALogLine) {
    struct Case {
        const char* name;
        ThumbnailProviderBase* (*makeProvider)();
        const char* why;
    };
    const Case cases[] = {
        {"never answers",
         [] { return static_cast<ThumbnailProviderBase*>(new FakeProvider([](auto&, auto) { ::pause(); })); },
         "out of time after 300 ms"},
        {"is killed",
         [] { return static_cast<ThumbnailProviderBase*>(new FakeProvider([](auto&, auto) { ::raise(SIGKILL); })); },
         "signal 9"},
        {"ends without answering",
         [] { return static_cast<ThumbnailProviderBase*>(new FakeProvider([](auto&, auto) { ::_exit(0); })); },
         "no picture"},
    };
    const RasterImage icon = expectedIcon(32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir.str() + "/out.png";
        LogCapture log;
        EXPECT_EQ(run(output, c.makeProvider, {0, std::chrono::milliseconds(300)}), 0);
        EXPECT_EQ(picture(output).pixels, icon.pixels);
        const auto host = log.messages("ThumbnailHost");
        ASSERT_EQ(host.size(), 1u);
        EXPECT_EQ(host[0].rfind("The thumbnail render of " + input + " gave no reply: " + c.why, 0), 0u) << host[0];
        EXPECT_EQ(log.messages("Thumbnail"), std::vector<std::string>{"GLTF thumbnail fell back to the model icon: " + input});
    }
}

// Memory the render asks for beyond its data limit is refused, and the command still ends
// in the icon (address-sanitized builds cannot limit their data: their shadow memory counts).
TEST_F(ThumbnailHostLimitsTest, TheRenderIsBoundedInMemory) {
#ifdef TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "no data limit under AddressSanitizer";
#endif
    const std::string output = dir.str() + "/out.png";
    auto hog = [] {
        return static_cast<ThumbnailProviderBase*>(new FakeProvider([](auto&, auto) {
            // 64 GiB in 64 MiB pieces, kept, as a decoder that believed a header would.
            static std::vector<char*> kept;
            for (int i = 0; i < 1024; ++i) kept.push_back(new char[64u << 20]);
        }));
    };
    LogCapture log;
    EXPECT_EQ(run(output, hog, {256u << 20, std::chrono::seconds(30)}), 0);
    EXPECT_EQ(picture(output).pixels, expectedIcon(32).pixels);
    const auto host = log.messages("ThumbnailHost");
    ASSERT_EQ(host.size(), 1u);
    EXPECT_NE(host[0].find("out of memory"), std::string::npos) << host[0];
}

// Without a fallback a stopped render is a failure, and a provider's own error stays its
// error: the output the caller created is left as it was, never half-written.
TEST_F(ThumbnailHostLimitsTest, FailuresLeaveTheOutputAlone) {
    const std::string output = dir.write("out.png", "");
    auto hang = [] { return static_cast<ThumbnailProviderBase*>(new FakeProvider([](auto&, auto) { ::pause(); })); };
    auto refuse = [] {
        return static_cast<ThumbnailProviderBase*>(new FakeProvider([](auto&, ThumbnailHandler handler) {
            handler(nullptr, Error{"OrvalisThumbnailExtension", 1, "Unable to render a GLTF thumbnail."});
        }));
    };
    EXPECT_EQ(run(output, hang, {0, std::chrono::milliseconds(200)}, false), 1);
    EXPECT_EQ(run(output, refuse, {0, std::chrono::seconds(30)}), 1);
    EXPECT_EQ(std::filesystem::file_size(output), 0u);
}

// Output names without a folder, of the longest valid length, or that name no file.
TEST_F(ThumbnailHostLimitsTest, OutputNamesWorkOrFailClearly) {
    struct InFolder {
        std::filesystem::path old = std::filesystem::current_path();
        explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(old); }
    } inFolder(dir.path());
    const ThumbnailHostLimits limits{0, std::chrono::seconds(30)};
    const std::string longest = std::string(NAME_MAX - 4, 'x') + ".png";
    for (const std::string& name : {std::string("a"), longest, dir.str() + "/" + longest}) {
        SCOPED_TRACE(name.substr(0, 16));
        EXPECT_EQ(run(name, redProvider, limits), 0);
        EXPECT_EQ(picture(name).pixel(5, 5)[0], 255);
        std::filesystem::remove(name);
    }
    EXPECT_EQ(run("", redProvider, limits), 2);  // a usage error
    EXPECT_EQ(run(".", redProvider, limits), 1);
    EXPECT_EQ(run(dir.str() + "/missing/out.png", redProvider, limits), 1);
}

}  // namespace
}  // namespace orvalis
