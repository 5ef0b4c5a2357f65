#include "platform/quicklook/ThumbnailHost.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PngCodec.h"

namespace orvalis::quicklook {
namespace {

Error usageError(const std::string& message) {
    return Error{"OrvalisThumbnailHost", 2,
                 message + "\nUsage: OrvalisThumbnailExtension -s SIZE [--scale N] INPUT OUTPUT"};
}

std::optional<double> parseNumber(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

Result<ThumbnailHostOptions> parseThumbnailHostArguments(const std::vector<std::string>& arguments) {
    ThumbnailHostOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-s" || argument == "--size" || argument == "--scale") {
            if (i + 1 >= arguments.size()) return fail(usageError("Missing value after " + argument + "."));
            const auto value = parseNumber(arguments[++i]);
            if (argument == "--scale") {
                if (!value || *value <= 0 || *value > 16) return fail(usageError("Invalid scale: " + arguments[i]));
                options.scale = *value;
            } else {
                if (!value || *value < 1 || *value > 4096 || std::floor(*value) != *value)
                    return fail(usageError("Invalid size: " + arguments[i]));
                options.size = static_cast<int>(*value);
            }
        } else {
            positional.push_back(argument);
        }
    }
    if (options.size == 0) return fail(usageError("Missing -s SIZE."));
    if (positional.size() != 2) return fail(usageError("Expected an input and an output."));
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

Result<RasterImage> renderThumbnailRequest(ThumbnailProviderBase& provider, const FileThumbnailRequest& request) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable changed;
        bool answered = false;
        int calls = 0;
        std::shared_ptr<ThumbnailReply> reply;
        std::optional<Error> error;
    };
    auto answer = std::make_shared<Answer>();
    provider.provideThumbnailForFileRequest(request, [answer](std::shared_ptr<ThumbnailReply> reply, std::optional<Error> error) {
        std::lock_guard lock(answer->mutex);
        if (++answer->calls > 1) return;  // a provider must answer once; later answers are ignored
        answer->reply = std::move(reply);
        answer->error = std::move(error);
        answer->answered = true;
        answer->changed.notify_all();
    });
    // Work the provider posts to the main queue runs here while we wait.
    dispatch::mainQueue().runUntil([&] {
        std::lock_guard lock(answer->mutex);
        return answer->answered;
    });

    std::lock_guard lock(answer->mutex);
    if (answer->error) return fail(*answer->error);
    if (!answer->reply) return fail(Error{"OrvalisThumbnailHost", 1, "The thumbnail provider gave no reply."});
    const Size context = answer->reply->contextSize();
    const double width = std::round(context.width * request.scale);
    const double height = std::round(context.height * request.scale);
    if (!(width >= 1 && height >= 1 && width <= 16384 && height <= 16384))
        return fail(Error{"OrvalisThumbnailHost", 1, "The thumbnail reply has an invalid size."});
    DrawingContext drawing(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!answer->reply->draw(drawing))
        return fail(Error{"OrvalisThumbnailHost", 1, "The thumbnail reply could not be drawn."});
    return drawing.raster();
}

int runThumbnailHost(int argc, char** argv, const std::function<std::unique_ptr<ThumbnailProviderBase>()>& makeProvider) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto options = parseThumbnailHostArguments(arguments);
    if (!options) {
        std::fprintf(stderr, "%s\n", options.error().message.c_str());
        return 2;
    }
    Url input;
    if (options->input.rfind("file:", 0) == 0 || options->input.find("://") != std::string::npos) {
        const auto parsed = Url::parse(options->input);
        if (!parsed) {
            std::fprintf(stderr, "Invalid input URI: %s\n", options->input.c_str());
            return 2;
        }
        input = *parsed;
    } else {
        input = Url::fileURL(options->input);
    }
    const FileThumbnailRequest request{input, Size{double(options->size), double(options->size)}, options->scale};
    auto provider = makeProvider();
    const auto image = renderThumbnailRequest(*provider, request);
    if (!image) {
        std::fprintf(stderr, "%s\n", image.error().message.c_str());
        return 1;
    }
    const auto bytes = encodePng(*image);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
        return 1;
    }
    if (auto written = writeFileInPlace(options->output, *bytes, 0644); !written) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}

}  // namespace orvalis::quicklook
