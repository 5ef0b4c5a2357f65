/*
 * Runs one thumbnail command: parses the arguments, turns INPUT into a URL and renders the request
 * in a forked child held to a data limit and a wall-time deadline. The child asks the provider
 * through renderThumbnailRequest, which waits on the main queue for the single answer and draws
 * it, then sends the PNG over a pipe and reports its end in the exit status. The parent reads the
 * pipe until end of file or the deadline, reaps the child and maps its status to a RenderOutcome.
 * A stopped or crashed render is answered again here by the fallback provider, and only a complete
 * PNG reaches OUTPUT.
 */
#include "platform/quicklook/ThumbnailHost.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <thread>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PngCodec.h"

#if defined(__SANITIZE_ADDRESS__)
// Set when building with AddressSanitizer, found through GCC's macro or Clang's feature test;
// applyDataLimit then sets no limit.
#define ORVALIS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVALIS_ADDRESS_SANITIZER 1
#endif
#endif

namespace orvalis::quicklook {
namespace {

// Exit statuses of the render process beyond 0 (the picture follows on the pipe) and 1
// (the provider's error, already on standard error).
constexpr int kOutOfMemoryStatus = 3;
// The exit status for every other failure: an exception other than bad_alloc, a failed pipe write,
// or a child whose parent was already gone when it started.
constexpr int kFailedStatus = 4;

// Made on first use and kept for the process; a function-local static is initialised once even
// when several threads get here together.
const Logger& hostLog() {
    static const Logger logger("com.velmorrow.Orvalis", "ThumbnailHost");
    return logger;
}

// Keeps writing after partial writes and retries after a signal interrupt; false on an error or a
// write of zero bytes. An empty buffer returns true without a call.
bool writeAllTo(int fd, const Bytes& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

// Lowers only the soft limit. Example: asked for 1 GiB under a hard limit of 512 MiB, it wants 512
// MiB; if the soft limit is already 256 MiB it is left as it is, since the tighter bound stays.
// Zero asks for no bound.
void applyDataLimit([[maybe_unused]] std::uint64_t bytes) {
#ifndef ORVALIS_ADDRESS_SANITIZER
    if (bytes == 0) return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_DATA, &limit) != 0) return;
    rlim_t wanted = static_cast<rlim_t>(bytes);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) wanted = limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) return;  // already tighter
    limit.rlim_cur = wanted;
    (void)::setrlimit(RLIMIT_DATA, &limit);
#endif
}

// The forked render: draws the provider's reply and sends the encoded PNG to `out`. Never
// returns.
[[noreturn]] void renderInChild(int out, pid_t parent, const FileThumbnailRequest& request,
                                const ThumbnailProviderFactory& makeProvider, const ThumbnailHostLimits& limits) {
    // Ends with the host, whatever ends the host.
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent's id was taken before fork: if the host ended before the death signal was set,
    // this process has already been re-parented and would never be killed with the host, so it
    // ends here.
    if (::getppid() != parent) ::_exit(kFailedStatus);
    applyDataLimit(limits.dataBytes);
    // One heap for all threads. Each thread that allocates would otherwise get a heap of its
    // own, grown a few pages at a time, each step a system call and fresh page faults; the
    // render is short and its threads seldom allocate at once, so sharing costs nothing.
    (void)::mallopt(M_ARENA_MAX, 1);
    // Every way out is _exit, so the copy of the host's state made by fork runs no exit handlers
    // or static destructors and flushes no stdio buffers.
    try {
        auto provider = makeProvider();
        const auto image = renderThumbnailRequest(*provider, request);
        if (!image) {
            // Status 1 means the message is on standard error, which the child shares with the
            // host; the host then gives up without trying the fallback.
            std::fprintf(stderr, "%s\n", image.error().message.c_str());
            ::_exit(1);
        }
        const auto bytes = encodePng(*image);
        if (!bytes) {
            std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
            ::_exit(1);
        }
        ::_exit(writeAllTo(out, *bytes) ? 0 : kFailedStatus);
    } catch (const std::bad_alloc&) {
        ::_exit(kOutOfMemoryStatus);
    } catch (...) {
        ::_exit(kFailedStatus);
    }
}

// How the render ended: the picture, the provider's error (exit status 1), or stopped.
struct RenderOutcome {
    std::optional<Bytes> png;
    bool providerFailed = false;
    std::string stopped;  // why the render gave no reply, for the log
};

// Forks a child to render, collects what it writes to the pipe and classifies how it ended. Each
// side closes the end it does not use; for the parent this matters, since read returns end of file
// only once every write end is closed, so an open copy of its own would keep the loop waiting
// until the deadline.
RenderOutcome renderGuarded(const FileThumbnailRequest& request, const ThumbnailProviderFactory& makeProvider,
                            const ThumbnailHostLimits& limits) {
    int ends[2];
    // With no pipe or no process the outcome is a stop rather than a provider error, so the caller
    // goes on to the fallback.
    if (::pipe2(ends, O_CLOEXEC) != 0) return {std::nullopt, false, std::string("no pipe: ") + std::strerror(errno)};
    FileDescriptor reading(ends[0]), writing(ends[1]);
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return {std::nullopt, false, std::string("no process: ") + std::strerror(errno)};
    if (child == 0) {
        ::close(reading.release());
        renderInChild(writing.get(), parent, request, makeProvider, limits);
    }
    ::close(writing.release());

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limits.wallTime;
    Bytes png;
    bool timedOut = false;
    for (;;) {
        // With a wall time each poll waits for the time left, at most 60 s; e.g. 20 s left gives
        // 20000 ms. With no bound the wait stays -1 and poll blocks until the pipe has data or
        // closes.
        int wait = -1;
        if (limits.wallTime.count() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            wait = static_cast<int>(std::min<long long>(left, 60'000));
        }
        pollfd watched{reading.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, wait);
        // An interrupted poll loops again; so does one that timed out, and the next pass finds the
        // deadline gone.
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        std::uint8_t chunk[65536];
        const ssize_t got = ::read(reading.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the render process closed its end: it is ending
        png.insert(png.end(), chunk, chunk + got);
    }
    // The child is killed only after a timeout, but it is reaped in every case, with waitpid
    // retried after interrupts, so no zombie is left.
    if (timedOut) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    if (timedOut) return {std::nullopt, false, "out of time after " + std::to_string(limits.wallTime.count()) + " ms"};
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case 0:
                // Status 0 with nothing read is still treated as no picture, so the caller falls
                // back.
                if (!png.empty()) return {std::move(png), false, {}};
                return {std::nullopt, false, "no picture"};
            case 1:
                return {std::nullopt, true, {}};
            case kOutOfMemoryStatus:
                return {std::nullopt, false, "out of memory"};
            default:
                return {std::nullopt, false, "exit status " + std::to_string(WEXITSTATUS(status))};
        }
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // An allocation refused at the data limit ends in an abort or a fault, wherever it
        // happened.
        return {std::nullopt, false, std::string("signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")"};
    }
    return {std::nullopt, false, "an unknown end"};
}

// Every usage error carries the usage code and ends with the usage line after a newline.
Error usageError(const std::string& message) {
    return Error{kThumbnailHostErrorDomain, kThumbnailHostUsage,
                 message + "\nUsage: OrvalisThumbnailExtension -s SIZE [--scale N] INPUT OUTPUT"};
}

// Accepts only text that is wholly a finite number: "12px" stops after 2 of 4 characters and "inf"
// is not finite, so both give none, as do the exceptions stod throws for "" or "abc".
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

// Options may come in any order and a later one overrides an earlier; every other argument, an
// unknown one starting with "-" included, counts as positional. The argument after an option is
// always consumed as its value, even when it looks like an option.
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
                // A size must be a whole number from 1 to 4096: "256.0" gives 256, "256.5" is
                // refused.
                if (!value || *value < 1 || *value > 4096 || std::floor(*value) != *value)
                    return fail(usageError("Invalid size: " + arguments[i]));
                options.size = static_cast<int>(*value);
            }
        } else {
            positional.push_back(argument);
        }
    }
    // The size stays 0 only when no size option was given, since any accepted value is at least 1.
    if (options.size == 0) return fail(usageError("Missing -s SIZE."));
    if (positional.size() != 2) return fail(usageError("Expected an input and an output."));
    if (positional[1].empty()) return fail(usageError("The output path is empty."));
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

// The answer lives in a shared record because the provider may keep the handler and call it later
// or from another thread, after this function has returned; the mutex guards every field.
Result<RasterImage> renderThumbnailRequest(ThumbnailProviderBase& provider, const FileThumbnailRequest& request) {
    struct Answer {
        std::mutex mutex;
        bool answered = false;
        int calls = 0;
        std::shared_ptr<ThumbnailReply> reply;
        std::optional<Error> error;
    };
    auto answer = std::make_shared<Answer>();
    provider.provideThumbnailForFileRequest(request, [answer](std::shared_ptr<ThumbnailReply> reply, std::optional<Error> error) {
        {
            std::lock_guard lock(answer->mutex);
            if (++answer->calls > 1) return;  // a provider must answer once; later answers are ignored
            answer->reply = std::move(reply);
            answer->error = std::move(error);
            answer->answered = true;
        }
        // Wakes the wait below at once: without work it looks at the answer only every 10 ms.
        dispatch::mainQueue().async([] {});
    });
    // Work the provider posts to the main queue runs here while we wait.
    dispatch::mainQueue().runUntil([&] {
        std::lock_guard lock(answer->mutex);
        return answer->answered;
    });

    std::lock_guard lock(answer->mutex);
    // An error takes precedence when the provider sent both an error and a reply.
    if (answer->error) return fail(*answer->error);
    if (!answer->reply) return fail(Error{kThumbnailHostErrorDomain, kThumbnailHostNoPicture,
                                          "The thumbnail provider gave no reply."});
    const Size context = answer->reply->contextSize();
    // Pixels are the context size times the scale, rounded: 128 x 96 points at scale 2 give 256 x
    // 192. Each side must come out between 1 and 16384; 0.2 points at scale 1 round to 0 and are
    // refused, and a NaN fails the negated test as well.
    const double width = std::round(context.width * request.scale);
    const double height = std::round(context.height * request.scale);
    if (!(width >= 1 && height >= 1 && width <= 16384 && height <= 16384))
        return fail(Error{kThumbnailHostErrorDomain, kThumbnailHostNoPicture,
                          "The thumbnail reply has an invalid size."});
    DrawingContext drawing(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!answer->reply->draw(drawing))
        return fail(Error{kThumbnailHostErrorDomain, kThumbnailHostNoPicture,
                          "The thumbnail reply could not be drawn."});
    // The raster is moved out of the context once the block has drawn into it.
    return std::move(drawing).raster();
}

// Example: an 8 MiB stack limit on 8 cores gives 768 MiB + 2 x 8 x 8 MiB = 896 MiB. A stack limit
// above 64 MiB counts as 64 MiB; an unlimited or zero limit, or a failed query, counts as 8 MiB;
// an unknown core count (0) counts as one core.
ThumbnailHostLimits ThumbnailHostLimits::standard() {
    // A new thread's stack is as large as the stack limit (8 MiB when there is none).
    std::uint64_t stack = std::uint64_t(8) << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        stack = std::min<std::uint64_t>(limit.rlim_cur, std::uint64_t(64) << 20);
    const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    return {(std::uint64_t(768) << 20) + 2 * cores * stack, std::chrono::seconds(20)};
}

int runThumbnailHost(int argc, char** argv, const ThumbnailProviderFactory& makeProvider,
                     const ThumbnailProviderFactory& makeFallbackProvider, const ThumbnailHostLimits& limits) {
    // The program name in argv[0] is left out.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto options = parseThumbnailHostArguments(arguments);
    if (!options) {
        std::fprintf(stderr, "%s\n", options.error().message.c_str());
        return 2;
    }
    Url input;
    // Text starting with "file:" or holding "://" is parsed as a URI and refused when it does not
    // parse; anything else is a path made into a file URL.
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
    // The request asks for a square of SIZE x SIZE points.
    const FileThumbnailRequest request{input, Size{double(options->size), double(options->size)}, options->scale};
    RenderOutcome outcome = renderGuarded(request, makeProvider, limits);
    // A provider error is final: its message is already on standard error and the fallback is not
    // tried.
    if (outcome.providerFailed) return 1;
    if (!outcome.png) {
        hostLog().error("The thumbnail render of %{public}s gave no reply: %{public}s",
                        {input.path(), outcome.stopped});
        // The fallback renders in this process, without the child's data limit or deadline.
        if (!makeFallbackProvider) {
            std::fprintf(stderr, "The thumbnail render gave no reply: %s\n", outcome.stopped.c_str());
            return 1;
        }
        auto fallback = makeFallbackProvider();
        const auto image = renderThumbnailRequest(*fallback, request);
        if (!image) {
            std::fprintf(stderr, "%s\n", image.error().message.c_str());
            return 1;
        }
        auto bytes = encodePng(*image);
        if (!bytes) {
            std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
            return 1;
        }
        outcome.png = std::move(*bytes);
    }
    if (auto written = writeFileInPlace(options->output, *outcome.png, 0644); !written) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}

}  // namespace orvalis::quicklook
